/* Vellox.dll's version resource, read back as Windows reads it: the fixed
 * file and product versions and the strings give the header's version, the
 * product name, a description and the original file name. */
#include <vellox/vellox.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

/* Failures are counted rather than ending the run, so one run reports every mismatch; main turns
   the count into the exit code. */
static int g_failures;

static void Expect(int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

/* Looks up one string under a fixed language and code page key; a string stored under another key
   is not found. The result points into info and must not be used after that block is freed. A
   missing or empty value gives L"", so callers can compare without a null check and the comparison
   simply fails. */
static const wchar_t* Text(const void* info, const wchar_t* name) {
    wchar_t path[96];
    void* value = NULL;
    UINT length = 0;
    swprintf(path, sizeof path / sizeof path[0], L"\\StringFileInfo\\040904B0\\%ls", name);
    if (!VerQueryValueW(info, path, &value, &length) || length == 0) return L"";
    return (const wchar_t*)value;
}

int main(void) {
    wchar_t file[MAX_PATH];
    wchar_t version[32];
    DWORD ignored = 0;
    DWORD size;
    void* info;
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT fixedLength = 0;
    /* Each 32-bit half packs two 16-bit fields, the earlier one on top. Version 2.5.1 gives high
       0x00020005 and low 0x00010000, so the fourth field is expected to be 0. */
    const DWORD high = ((DWORD)VELLOX_VERSION_MAJOR << 16) | (DWORD)VELLOX_VERSION_MINOR;
    const DWORD low = (DWORD)VELLOX_VERSION_PATCH << 16;

    /* The DLL this program imports from. */
    (void)WifiPanApiReleaseWfdMemory(NULL);
    if (GetModuleFileNameW(GetModuleHandleW(L"Vellox.dll"), file, MAX_PATH) == 0) {
        printf("FAILED: Vellox.dll is not loaded\n");
        return 1;
    }
    size = GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0) {
        printf("FAILED: Vellox.dll has no version resource\n");
        return 1;
    }
    info = malloc(size);
    if (info == NULL || !GetFileVersionInfoW(file, 0, size, info)) {
        printf("FAILED: the version resource cannot be read\n");
        return 1;
    }

    /* The tests run left to right, so the signature is read only once the pointer and length are
       known to be good. */
    Expect(VerQueryValueW(info, L"\\", (void**)&fixed, &fixedLength) && fixed != NULL &&
               fixedLength >= sizeof(*fixed) && fixed->dwSignature == 0xFEEF04BD,
           "fixed file information");
    /* Without the fixed block its fields are skipped, but the strings below are still checked. */
    if (fixed != NULL) {
        Expect(fixed->dwFileVersionMS == high && fixed->dwFileVersionLS == low, "file version");
        Expect(fixed->dwProductVersionMS == high && fixed->dwProductVersionLS == low, "product version");
        Expect(fixed->dwFileType == VFT_DLL, "file type DLL");
    }
    /* The header's version is a narrow string, and %hs widens it for wcscmp. */
    swprintf(version, sizeof version / sizeof version[0], L"%hs", VELLOX_VERSION_STRING);
    Expect(wcscmp(Text(info, L"FileVersion"), version) == 0, "FileVersion string");
    Expect(wcscmp(Text(info, L"ProductVersion"), version) == 0, "ProductVersion string");
    Expect(wcscmp(Text(info, L"ProductName"), L"Vellox") == 0, "ProductName");
    Expect(wcscmp(Text(info, L"OriginalFilename"), L"Vellox.dll") == 0, "OriginalFilename");
    Expect(wcslen(Text(info, L"FileDescription")) > 0, "FileDescription");
    free(info);
    if (g_failures == 0) printf("Vellox.dll version %ls\n", version);
    return g_failures == 0 ? 0 : 1;
}
