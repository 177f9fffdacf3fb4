// Runs zarnaksqlc in the background, as a user leaves it running in another window: its
// standard input a pipe, its standard output a file that a test waits on, its end awaited or
// forced, and signals sent to it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filetext_testutil.h"
#include "outputcheck.h"

extern char** environ;

// Waits until the condition holds; false after 60 seconds (a loaded machine).
inline bool waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 1200; i++) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The trace line (categories eri) the console thread writes once it has set the running
// request's cancel flag. The parentheses matter: every request traces SetCancelPtr() as it
// starts, and a wait for the name alone would end before the cancel was seen.
inline constexpr char kCancelFlagSet[] = "Exit DBaseEri::SetCancel()";

// The program started in the background with a pipe for its standard input and a file for its
// standard output.
class Background {
 public:
  // environment: "NAME=value" entries added to this process's own; program: zarnaksqlc, or what
  // starts it (a script that runs it in a PID namespace of its own).
  Background(const std::vector<std::string>& args, const std::filesystem::path& outFile,
             const std::vector<std::string>& environment = {},
             const std::string& program = ZARNAKSQLC_PATH)
      : m_Out(outFile) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> variables(environment.begin(), environment.end());
    for (char** p = environ; *p != nullptr; p++) variables.push_back(*p);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    m_Input = in[1];
  }
  ~Background() {
    closeEndFd();
    if (m_Input >= 0) close(m_Input);
    if (m_Pid > 0) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  // Waits until the file holds the text; false after 60 seconds (a loaded machine).
  static bool waitFor(const std::filesystem::path& file, const std::string& text) {
    for (int i = 0; i < 1200; i++) {
      if (std::filesystem::exists(file) && has(fileText(file.string()), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits until the output holds the text (true), or the program has ended without it or 60
  // seconds have passed (false); the program's end is left for exitCode to collect.
  bool shows(const std::string& text) {
    for (int i = 0; i < 1200; i++) {
      if (has(out(), text)) return true;
      if (!running()) return has(out(), text);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void signal(int signo) { kill(m_Pid, signo); }
  // Whether the program still runs; its end is left for exitCode to collect.
  bool running() const {
    siginfo_t info{};
    return m_Pid > 0 &&
           !(waitid(P_PID, static_cast<id_t>(m_Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == m_Pid);
  }
  // A descriptor that becomes readable when the program ends (a pidfd), for poll(); -1 once its
  // end was collected.
  int endFd() {
    if (m_EndFd < 0 && m_Pid > 0) m_EndFd = static_cast<int>(syscall(SYS_pidfd_open, m_Pid, 0));
    return m_EndFd;
  }
  // The exit status; -1 when the program did not end within 60 seconds (it is then killed). The
  // wait is woken by the program's end, not by a clock: on a loaded machine a poll every few
  // milliseconds costs the programs it waits for their time.
  int exitCode() {
    int status = 0;
    pollfd end{endFd(), POLLIN, 0};
    if (end.fd >= 0) poll(&end, 1, 60000);
    pid_t ended = waitpid(m_Pid, &status, WNOHANG);
    if (ended == 0) return -1;  // the destructor kills it
    closeEndFd();
    m_Pid = 0;
    m_Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The signal that ended the program, once exitCode has seen it end; 0 when it exited.
  int endSignal() const { return m_Signal; }
  std::string out() const { return fileText(m_Out.string()); }

 private:
  void closeEndFd() {
    if (m_EndFd >= 0) close(m_EndFd);
    m_EndFd = -1;
  }

  std::filesystem::path m_Out;
  pid_t m_Pid = 0;
  int m_EndFd = -1;  // the program's pidfd, once endFd made it
  int m_Input = -1;
  int m_Signal = 0;
};
