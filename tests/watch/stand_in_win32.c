/* A stand-in for tally.exe in the Windows watcher's test, run in the board's directory. What
 * it does is the first word of the file stand-in.mode there:
 *   slow    makes "started", takes three seconds, then makes "ended"
 *   leave   starts a copy of itself that keeps its output and adds a byte to "beat" ten times
 *           a second for ever, says "left one", and ends
 * and anything else says "ran". Given --hold NAME SECONDS, it writes a trigger at NAME and holds
 * it open, sharing neither its deletion nor its renaming, for that long, as a batch's
 * redirection can. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void Touch(const char* name) {
  FILE* file = fopen(name, "a");
  if (file != NULL) fclose(file);
}

static void Beat(void) {
  for (;;) {
    FILE* file = fopen("beat", "a");
    if (file != NULL) {
      fputc('.', file);
      fclose(file);
    }
    Sleep(100);
  }
}

static int Leave(void) {
  char command[MAX_PATH + 16] = "\"";
  GetModuleFileNameA(NULL, command + 1, MAX_PATH);
  strcat(command, "\" --beat");
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SetHandleInformation(startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process;
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
    printf("could not start a copy: %lu\n", GetLastError());
    return 1;
  }
  while (GetFileAttributesA("beat") == INVALID_FILE_ATTRIBUTES) Sleep(10);
  printf("left one\n");
  return 0;
}

static int Hold(const char* name, int seconds) {
  HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    printf("could not hold %s: %lu\n", name, GetLastError());
    return 1;
  }
  DWORD written = 0;
  WriteFile(file, "RUN\r\n", 5, &written, NULL);
  Sleep((DWORD)seconds * 1000);
  CloseHandle(file);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--beat") == 0) Beat();
  if (argc > 3 && strcmp(argv[1], "--hold") == 0) return Hold(argv[2], atoi(argv[3]));
  char mode[64] = "";
  FILE* file = fopen("stand-in.mode", "r");
  if (file != NULL) {
    if (fgets(mode, sizeof mode, file) == NULL) mode[0] = '\0';
    fclose(file);
  }
  if (strncmp(mode, "slow", 4) == 0) {
    Touch("started");
    Sleep(3000);
    Touch("ended");
    return 0;
  }
  if (strncmp(mode, "leave", 5) == 0) return Leave();
  printf("ran\n");
  return 0;
}
