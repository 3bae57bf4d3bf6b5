/*
 * Control interface of the KetraApi stand-in (libketraapi.so /
 * KetraApi.dll), the management library that gives Vellox the adapter list
 * and delivers adapter events. Not part of Vellox.
 *
 * The simulated world: up to 20 adapters, one callback registration, a
 * queue of events. WifiGetAdapterList answers a request whose dwSize is
 * 25124 (OVARN_ADAPTER_LIST_A) or 49444 (OVARN_ADAPTER_LIST_W) with a newly
 * allocated block of exactly that size, and refuses every other size with
 * KETRA_SIM_E_LIST_SIZE. Each record carries the adapter's index and
 * address, and at offset 10 its name: a NUL-terminated narrow string in the
 * narrow form, UTF-16LE in the wide form; every other byte is zero.
 *
 * Events are delivered on the stand-in's own delivery thread (started on
 * the first injected event), one at a time, with a copy of the event that is
 * valid during the call. No lock of the stand-in is held while a callback
 * runs, so a callback may call any function of the stand-in, including
 * WifiGetAdapterList and DeregisterOvarnCallback. DeregisterOvarnCallback,
 * called on a thread that is not delivering, returns only after every
 * delivery of that callback already started has finished; called from
 * inside a delivery it does not wait. It never joins a thread.
 *
 * Forced results: a negative forced result refuses the call (nothing
 * changes); a non-negative one lets the call take effect and is returned in
 * place of 0. Every function here is safe to call from any thread.
 */
#ifndef SIM_KETRA_SIM_H
#define SIM_KETRA_SIM_H

#include <stddef.h>
#include <stdint.h>

#include "sim_api.h"
#include <vellox/vellox.h>

/* Result codes of the stand-in's own refusals. */
#define KETRA_SIM_E_INVALIDARG VELLOX_CODE(0x80070057u) /* null argument */
#define KETRA_SIM_E_LIST_SIZE VELLOX_CODE(0x8007007Au)  /* dwSize names no list form */
#define KETRA_SIM_E_UNKNOWN_LIST VELLOX_CODE(0x80070006u) /* freeing a block it did not hand out */
#define KETRA_SIM_E_OUTOFMEMORY VELLOX_CODE(0x8007000Eu)

/* The entry points, for KetraSim_CallCount. */
#define KETRA_SIM_CALL_GET_ADAPTER_LIST 0
#define KETRA_SIM_CALL_FREE_ADAPTER_LIST 1
#define KETRA_SIM_CALL_REGISTER 2
#define KETRA_SIM_CALL_DEREGISTER 3
#define KETRA_SIM_CALL_UNINITIALIZE 4
#define KETRA_SIM_CALL_KINDS 5

#define KETRA_SIM_NAME_SIZE 64

/* One simulated adapter. */
typedef struct KETRA_SIM_ADAPTER {
    uint32_t dwAdapterIndex;
    uint8_t abMacAddress[6];
    char szName[KETRA_SIM_NAME_SIZE]; /* UTF-8, NUL-terminated */
} KETRA_SIM_ADAPTER;

/* A registration hook: called inside RegisterOvarnCallback, after the
 * registration took effect (or was refused) and before the call returns,
 * with no lock of the stand-in held. */
typedef void (*KETRA_SIM_HOOK)(void* context);

SIM_EXTERN_C_BEGIN

/* Back to the default world: two adapters, the PAN adapter first (index 0,
 * 02:50:41:4e:00:01, "Vellox Sim PAN") and a second one (index 1,
 * 02:57:4c:41:4e:02, "Vellox Sim WLAN"); no registration, no hooks, no
 * forced result, no reported count, queued events dropped, counters zero,
 * blocks not yet freed released. Waits for deliveries in progress on other
 * threads to finish. */
SIM_API void KetraSim_Reset(void);

/* The adapters, in list order; up to 20 are kept. */
SIM_API void KetraSim_SetAdapters(const KETRA_SIM_ADAPTER* adapters, uint32_t count);
SIM_API uint32_t KetraSim_AdapterCount(void);

/* The count written into each list instead of the number of adapters (it may
 * exceed 20 or the adapters held). */
SIM_API void KetraSim_SetReportedCount(uint32_t count);
SIM_API void KetraSim_ClearReportedCount(void);

/* WifiGetAdapterList's answer, for requests of a valid size: `result`, with
 * a filled block when deliverBlock is nonzero (also for a negative result)
 * and no block otherwise. */
SIM_API void KetraSim_ForceListResult(VELLOX_RESULT result, int deliverBlock);
SIM_API void KetraSim_ClearForcedListResult(void);

/* Raw contents for every block WifiGetAdapterList delivers: the block, of
 * the size the request names, holds these bytes (cut to its size, the rest
 * zero) in place of the adapters' records, so that a list can be of any
 * content or form. Null or a size of 0 goes back to the adapters. */
SIM_API void KetraSim_SetListBytes(const void* bytes, uint32_t size);

SIM_API void KetraSim_ForceRegisterResult(int enable, VELLOX_RESULT result);
SIM_API void KetraSim_ForceDeregisterResult(int enable, VELLOX_RESULT result);
SIM_API void KetraSim_SetRegisterHook(KETRA_SIM_HOOK hook, void* context);
/* Called inside DeregisterOvarnCallback in the same way: after the
 * withdrawal took effect (or was refused), before the call returns, with no
 * lock of the stand-in held. Reset: none. */
SIM_API void KetraSim_SetDeregisterHook(KETRA_SIM_HOOK hook, void* context);
/* What a DeregisterOvarnCallback refused by a forced result does to the
 * registration of the function it names: kept (0, the default), or dropped
 * all the same (nonzero), as by a management library that no longer holds
 * it. Either way a registration is keyed by its function: registering the
 * same function again replaces it and is delivered once. Reset: kept. */
SIM_API void KetraSim_SetRefusedDeregistrationForgets(int forgets);

/* Calls of each entry point (KETRA_SIM_CALL_...), whatever their outcome. */
SIM_API uint32_t KetraSim_CallCount(int which);
/* Blocks handed out by WifiGetAdapterList and not yet freed. */
SIM_API uint32_t KetraSim_OutstandingLists(void);
/* The request of the latest WifiGetAdapterList call; 0 when there was none
 * since the last reset. */
SIM_API int KetraSim_LastListRequest(OVARN_ADAPTER_LIST_REQUEST* out);

/* The registration held (one at most: a new one replaces it). */
SIM_API int KetraSim_IsRegistered(void);
SIM_API void* KetraSim_RegisteredFunction(void);
SIM_API void* KetraSim_RegisteredContext(void);

/* Events. InjectEvent queues a copy for the delivery thread and returns at
 * once (0 when the thread cannot be started). An event finds the
 * registration held when its delivery begins; with none it is dropped.
 * WaitIdle blocks until the queue is empty and no delivery is running; from
 * inside a delivery it returns at once. DeliverNow delivers a copy on the
 * calling thread and returns 1, or 0 when nothing is registered. */
SIM_API int KetraSim_InjectEvent(const OVARN_EVENT* event);
SIM_API void KetraSim_WaitIdle(void);
SIM_API int KetraSim_DeliverNow(const OVARN_EVENT* event);
/* Callback calls made since the last reset, by either way of delivery. */
SIM_API uint64_t KetraSim_DeliveredCount(void);
/* DeregisterOvarnCallback calls asleep now until a delivery in progress of
 * the function they withdraw has ended: such a call returns no sooner. */
SIM_API uint32_t KetraSim_WaitingDeregistrations(void);

SIM_EXTERN_C_END

#endif /* SIM_KETRA_SIM_H */
