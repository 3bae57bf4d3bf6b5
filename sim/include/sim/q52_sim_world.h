/*
 * Control interface of the Q52MUDLL stand-in's simulated world: the peers
 * that discovery finds over time, the connected devices, the timeline of
 * what happens after discovery starts, and the failures the driver answers
 * with. Not part of Vellox. Tools and tests usually reach it through a
 * scenario (sim/scenario), not call by call.
 *
 * Time. The world's clock starts when discovery starts (command 1221) and
 * starts again at every later 1221. Each peer with a finding time is found
 * that many milliseconds after the start: it joins the discovered list
 * (command 1212) and is announced by an event Q52SIM_EVENT_DEVICE_FOUND,
 * delivered through the management stand-in (KetraSim_InjectEvent, found at
 * run time) on the management library's thread. A peer once found stays in
 * the list and is announced once. The timeline's items (connections,
 * disconnections, events as given) happen at their times after each start;
 * a connection adds the peer to the connected list (command 1215), or
 * replaces its record there, and announces Q52SIM_EVENT_DEVICE_CONNECTED, a
 * disconnection takes it out and announces
 * Q52SIM_EVENT_DEVICE_DISCONNECTED. While the built-in connected list
 * serves, the first connection or disconnection changes that list: its
 * devices, as many as its count gives at that moment, stay in it. These events carry, as their
 * interface address, the address that command 1221 was sent for, and the
 * peer's address in the first 6 bytes of their data.
 *
 * While no peers are set the stand-in serves its built-in lists
 * (sim/q52_sim_device_lists.h). Q52Sim_Reset returns the world to that state
 * and stops the clock.
 *
 * Discovered entries of the world's peers have the layout of the built-in
 * ones: u32 entry length, 6-byte address, 2 zero bytes, the NUL-terminated
 * name, then the peer's WFD information elements as given. Connected
 * records: 6-byte address, 2 zero bytes, 32-byte NUL-padded name, u32
 * session id.
 *
 * Every function here is safe to call from any thread.
 */
#ifndef SIM_Q52_SIM_WORLD_H
#define SIM_Q52_SIM_WORLD_H

#include <stdint.h>

#include "sim_api.h"
#include <vellox/vellox.h>

/* The management library's device codes, as the public header names them. */
#define Q52SIM_EVENT_DEVICE_FOUND OVARN_EVENT_CODE_DEVICE_FOUND
#define Q52SIM_EVENT_DEVICE_CONNECTED OVARN_EVENT_CODE_DEVICE_CONNECTED
#define Q52SIM_EVENT_DEVICE_DISCONNECTED OVARN_EVENT_CODE_DEVICE_DISCONNECTED

#define Q52SIM_PEER_NAME_SIZE 64u
#define Q52SIM_PEER_IES_MAX 1024u
/* A peer's dwFoundAfterMs when it is in the discovered list from the
 * start. */
#define Q52SIM_PEER_KNOWN 0xFFFFFFFFu

typedef struct Q52SIM_PEER {
    uint8_t abAddress[6];
    char szName[Q52SIM_PEER_NAME_SIZE]; /* UTF-8, NUL-terminated */
    uint32_t dwFoundAfterMs;
    uint32_t dwIesSize;                 /* at most Q52SIM_PEER_IES_MAX */
    uint8_t abIes[Q52SIM_PEER_IES_MAX];
} Q52SIM_PEER;

typedef struct Q52SIM_CONNECTED_PEER {
    uint8_t abAddress[6];
    char szName[32];                    /* NUL-padded; 31 bytes at most */
    uint32_t dwSessionId;
} Q52SIM_CONNECTED_PEER;

#define Q52SIM_ITEM_CONNECT 1u
#define Q52SIM_ITEM_DISCONNECT 2u
#define Q52SIM_ITEM_EVENT 3u

typedef struct Q52SIM_TIMELINE_ITEM {
    uint32_t dwAfterMs;
    uint32_t dwKind;                    /* Q52SIM_ITEM_... */
    Q52SIM_CONNECTED_PEER peer;         /* CONNECT, DISCONNECT (address only) */
    OVARN_EVENT event;                  /* EVENT: delivered as it stands */
} Q52SIM_TIMELINE_ITEM;

SIM_EXTERN_C_BEGIN

/* The world's peers, in list order (replacing any earlier ones); count 0
 * returns to the built-in discovered list. Peers without a finding time are
 * in the list at once; the others wait for discovery. Returns 0 when a peer
 * is refused (IEs too long), and then nothing changes. */
SIM_API int Q52Sim_SetPeers(const Q52SIM_PEER* peers, uint32_t count);

/* The connected devices (replacing the list, also the built-in one). */
SIM_API void Q52Sim_SetConnectedPeers(const Q52SIM_CONNECTED_PEER* peers, uint32_t count);

/* Adds one item to the timeline; the item happens after every later start
 * of discovery. Returns 1, or 0 with nothing added for a null item or a
 * dwKind that is none of Q52SIM_ITEM_.... */
SIM_API int Q52Sim_AddTimelineItem(const Q52SIM_TIMELINE_ITEM* item);

/* 1 while peers of the world are still to be found since the latest start
 * of discovery (0 before any start, or once all have been found and
 * announced); TimelinePending the same for peers and timeline items
 * together. */
SIM_API int Q52Sim_DiscoveryPending(void);
SIM_API int Q52Sim_TimelinePending(void);

/* From now on, command `command` is answered with `result` as the returned
 * boolean and `status` as the status, no response bytes, for the next
 * `times` calls (0: every call). A later call for the same command replaces
 * the earlier one; Q52Sim_Reset clears them all. Forced replies are the
 * built-in simulated adapter's: while a handler is installed
 * (Q52Sim_SetHandler) it answers every call, and a call it answers uses
 * up none of the times. */
SIM_API void Q52Sim_ForceCommandReply(uint32_t command, int32_t result, uint32_t status, uint32_t times);

SIM_EXTERN_C_END

#endif /* SIM_Q52_SIM_WORLD_H */
