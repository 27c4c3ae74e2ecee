// python3.exe for the tests under Wine: the Linux python3 (/usr/bin/python3) run with the arguments given, its
// standard output and error passed on, its exit status returned. The tests read back what the Windows program
// wrote with Python's readers (csv, icalendar, openpyxl) and make workbooks with zipfile, as on Linux.
//
// Wine starts a Linux program for a Windows one but gives back no handle to wait on or to read the exit
// status from. So the Linux python3 runs a small script that runs the real command with the arguments from a
// file, its output into files, and writes the exit status last, under its final name by a rename; this
// program waits for that file. Arguments that are Windows paths (C:\..., C:/...) become the Linux paths of
// the same files.
//
// Built and put on Wine's PATH by tools/windows-test.sh:
//   x86_64-w64-mingw32-gcc-posix -municode -O2 -o python3.exe tools/wine-python.c -lshell32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

typedef char *(CDECL *ToUnix)(const WCHAR *);
typedef WCHAR *(CDECL *ToDos)(const char *);

static const char runner[] =
    "import os, subprocess, sys\n"
    "d = sys.argv[1]\n"
    "with open(os.path.join(d, 'argv'), 'rb') as f:\n"
    "    data = f.read().decode('utf-8')\n"
    "args = data.split('\\0') if data else []\n"
    "try:\n"
    "    with open(os.path.join(d, 'out'), 'wb') as out, open(os.path.join(d, 'err'), 'wb') as err:\n"
    "        rc = subprocess.run([sys.executable] + args, stdin=subprocess.DEVNULL, stdout=out,\n"
    "                            stderr=err).returncode\n"
    "except Exception as e:\n"
    "    open(os.path.join(d, 'err'), 'a').write(str(e))\n"
    "    rc = 127\n"
    "with open(os.path.join(d, 'rc.part'), 'w') as f:\n"
    "    f.write(str(rc))\n"
    "os.rename(os.path.join(d, 'rc.part'), os.path.join(d, 'rc'))\n";

// A Linux python3 that has not answered in this time has hung: the caller gets a failure, not a wait forever.
enum { patienceMs = 300000, pollMs = 5 };

static WCHAR *join(const WCHAR *dir, const WCHAR *name)
{
    size_t n = wcslen(dir) + wcslen(name) + 2;
    WCHAR *p = malloc(n * sizeof(WCHAR));
    swprintf(p, n, L"%ls\\%ls", dir, name);
    return p;
}

static char *utf8(const WCHAR *s)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, NULL, 0, NULL, NULL);
    char *p = malloc(n);
    WideCharToMultiByte(CP_UTF8, 0, s, -1, p, n, NULL, NULL);
    return p;
}

static int writeFile(const WCHAR *path, const void *bytes, size_t size)
{
    FILE *f = _wfopen(path, L"wb");
    if (!f)
        return 0;
    int ok = fwrite(bytes, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

// The file's bytes copied to the stream; nothing when there is no such file.
static void pass(const WCHAR *path, FILE *to)
{
    FILE *f = _wfopen(path, L"rb");
    if (!f)
        return;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        fwrite(buf, 1, n, to);
    fclose(f);
    fflush(to);
}

static int isWindowsPath(const WCHAR *s)
{
    return ((s[0] >= L'A' && s[0] <= L'Z') || (s[0] >= L'a' && s[0] <= L'z')) && s[1] == L':' &&
           (s[2] == L'\\' || s[2] == L'/');
}

int wmain(void)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ToUnix toUnix = (ToUnix)(void (*)(void))GetProcAddress(kernel, "wine_get_unix_file_name");
    ToDos toDos = (ToDos)(void (*)(void))GetProcAddress(kernel, "wine_get_dos_file_name");
    if (!toUnix || !toDos) {
        fputs("python3.exe: this stands in for Linux's python3 under Wine only\n", stderr);
        return 127;
    }
    WCHAR *python = toDos("/usr/bin/python3");
    if (!python || GetFileAttributesW(python) == INVALID_FILE_ATTRIBUTES) {
        fputs("python3.exe: /usr/bin/python3 is not installed\n", stderr);
        return 127;
    }

    // A folder of this call's own in the temporary folder.
    WCHAR temp[MAX_PATH], dir[MAX_PATH + 64];
    GetTempPathW(MAX_PATH, temp);
    for (unsigned i = 0;; ++i) {
        swprintf(dir, MAX_PATH + 64, L"%lsvelm-python-%lu-%lu-%u", temp, GetCurrentProcessId(), GetTickCount(), i);
        if (CreateDirectoryW(dir, NULL))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS || i > 100) {
            fputs("python3.exe: no folder for the call\n", stderr);
            return 127;
        }
    }
    WCHAR *argvPath = join(dir, L"argv"), *runnerPath = join(dir, L"run.py"), *outPath = join(dir, L"out");
    WCHAR *errPath = join(dir, L"err"), *rcPath = join(dir, L"rc");

    // The arguments as the Windows command line has them, one after another, each ended by a NUL.
    int argc = 0;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    size_t size = 0, cap = 4096;
    char *all = malloc(cap);
    for (int i = 1; i < argc; ++i) {
        char *a = isWindowsPath(argv[i]) ? toUnix(argv[i]) : utf8(argv[i]);
        if (!a) {
            fwprintf(stderr, L"python3.exe: no Linux path for %ls\n", argv[i]);
            return 127;
        }
        size_t n = strlen(a) + (i + 1 < argc ? 1 : 0);
        while (size + n + 1 > cap)
            all = realloc(all, cap *= 2);
        memcpy(all + size, a, n); // the NUL after each argument but the last
        size += n;
    }
    if (!writeFile(argvPath, all, size) || !writeFile(runnerPath, runner, strlen(runner))) {
        fputs("python3.exe: cannot write the call's files\n", stderr);
        return 127;
    }

    char *unixDir = toUnix(dir), *unixRunner = toUnix(runnerPath);
    size_t n = strlen(unixDir) + strlen(unixRunner) + 64;
    char *line = malloc(n);
    snprintf(line, n, "/usr/bin/python3 \"%s\" \"%s\"", unixRunner, unixDir);
    WCHAR *wline = malloc(n * sizeof(WCHAR));
    MultiByteToWideChar(CP_UTF8, 0, line, -1, wline, (int)n);
    STARTUPINFOW si = {.cb = sizeof si};
    PROCESS_INFORMATION pi = {0};
    if (!CreateProcessW(python, wline, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "python3.exe: cannot start /usr/bin/python3 (%lu)\n", GetLastError());
        return 127;
    }
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);

    int rc = 124, finished = 0;
    for (const ULONGLONG until = GetTickCount64() + patienceMs; !finished && GetTickCount64() < until;) {
        FILE *f = _wfopen(rcPath, L"rb");
        if (f) {
            if (fscanf(f, "%d", &rc) != 1)
                rc = 127;
            fclose(f);
            finished = 1;
        } else {
            Sleep(pollMs);
        }
    }
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    pass(outPath, stdout);
    pass(errPath, stderr);
    if (!finished)
        fputs("python3.exe: the Linux python3 did not finish\n", stderr);
    else {
        const WCHAR *files[] = {argvPath, runnerPath, outPath, errPath, rcPath};
        for (size_t i = 0; i < sizeof files / sizeof *files; ++i)
            DeleteFileW(files[i]);
        RemoveDirectoryW(dir);
    }
    return rc;
}
