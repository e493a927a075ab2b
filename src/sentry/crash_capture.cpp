#include "sentry/crash_capture.h"

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tavro::sentry {

// Everything the handler reads is made ready here, before any crash, as
// plain bytes it can write without formatting or allocating.
struct CrashCapture::State {
  CrashCaptureSettings settings;
  SendCrashReport send_now;
  std::vector<std::string> folders;  // the folder and its missing parents, outermost first
  std::string part_path;
  std::string final_path;
  std::filesystem::path report_path;
  std::string header;
  const std::atomic<bool>* reporting = nullptr;
  const std::atomic<bool>* session_sent = nullptr;
  int request[2] = {-1, -1};  // handler -> capture thread
  int ack[2] = {-1, -1};      // capture thread -> handler
  std::thread thread;
};

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the switch without a lock");
static_assert(std::atomic<CrashCapture::State*>::is_always_lock_free);

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t kAltStackSize = 64 * 1024;
constexpr int kMaxFrames = 128;

// The handler's view of the process: which capture is active, and the
// actions that were in place before ours. A signal handler can reach
// nothing else, so this is process-wide by necessity.
std::atomic<CrashCapture::State*> g_active{nullptr};
std::mutex g_registry_mutex;
std::vector<CrashCapture::State*> g_registry;  // guarded by g_registry_mutex
struct sigaction g_previous[NSIG];
bool g_installed = false;  // guarded by g_registry_mutex
std::atomic<bool> g_handling{false};
// The thread whose stack is being unwound, 0 when none is: a fault on that
// thread while it unwinds is its second one, and ends only the unwinding.
std::atomic<pid_t> g_unwinding{0};
sigjmp_buf g_unwinding_resume;

static_assert(std::atomic<pid_t>::is_always_lock_free);

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void write_text(int fd, const char* text) { write_all(fd, text, std::strlen(text)); }

// `value` in `base` (10 or 16) into `buffer`; returns the digits' start.
const char* digits_of(std::uint64_t value, int base, char (&buffer)[24]) {
  char* at = buffer + sizeof buffer - 1;
  *at = '\0';
  do {
    *--at = "0123456789abcdef"[value % static_cast<std::uint64_t>(base)];
    value /= static_cast<std::uint64_t>(base);
  } while (value != 0);
  return at;
}

void write_field(int fd, const char* name, std::uint64_t value, int base) {
  char buffer[24];
  write_text(fd, name);
  if (base == 16) write_text(fd, "0x");
  write_text(fd, digits_of(value, base, buffer));
  write_text(fd, "\n");
}

std::uint64_t instruction_pointer(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc == nullptr) return 0;
#if defined(__x86_64__)
  return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uint64_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

// The crashing thread's stack as backtrace_symbols_fd lines. Where it
// finds no unwind information the unwinder reads the code at the address
// it met, so a crash at a bad code address (a dangling function pointer, a
// smashed return address) makes it fault again; that fault jumps back here
// and the lines written so far are all the report gets.
void write_frames(int fd) {
  sigset_t fatal;
  sigemptyset(&fatal);
  for (int signal : kSignals) sigaddset(&fatal, signal);
  sigset_t before;
  g_unwinding.store(static_cast<pid_t>(::syscall(SYS_gettid)));
  if (sigsetjmp(g_unwinding_resume, 1) == 0) {
    // The signal being handled is blocked while its handler runs; a second
    // fault under a blocked signal would end the process at once.
    ::pthread_sigmask(SIG_UNBLOCK, &fatal, &before);
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  } else {
    // Back from a fault inside the unwinder, the mask as sigsetjmp kept it.
    write_text(fd, "\n");
  }
  g_unwinding.store(0);
}

// The header goes first and takes the report's final name before the stack
// is unwound: whatever happens while unwinding, a whole report is there,
// at worst without its frames.
bool write_report(const CrashCapture::State& s, int signal, const siginfo_t* info, void* context) {
  for (const auto& folder : s.folders) ::mkdir(folder.c_str(), 0700);
  const int fd = ::open(s.part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  write_all(fd, s.header.data(), s.header.size());
  write_field(fd, "session_init=", s.session_sent->load() ? 0 : 1, 10);
  write_field(fd, "signal=", static_cast<std::uint64_t>(signal), 10);
  write_field(fd, "code=", static_cast<std::uint64_t>(static_cast<std::uint32_t>(info != nullptr ? info->si_code : 0)), 10);
  write_field(fd, "address=", info != nullptr ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0, 16);
  write_field(fd, "ip=", instruction_pointer(context), 16);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  write_field(fd, "time=",
              static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec / 1'000'000), 10);
  write_field(fd, "thread=", static_cast<std::uint64_t>(::syscall(SYS_gettid)), 10);
  write_text(fd, "frames\n");
  if (::rename(s.part_path.c_str(), s.final_path.c_str()) != 0) {
    ::close(fd);
    return false;
  }
  write_frames(fd);
  ::close(fd);
  return true;
}

void send_and_wait(const CrashCapture::State& s) {
  const char request = 'c';
  write_all(s.request[1], &request, 1);
  pollfd answer{s.ack[0], POLLIN, 0};
  const auto wait_ms = static_cast<int>(s.settings.send_wait.count());
  while (::poll(&answer, 1, wait_ms) < 0 && errno == EINTR) {
  }
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const pid_t unwinding = g_unwinding.load();
  if (unwinding != 0 && unwinding == static_cast<pid_t>(::syscall(SYS_gettid))) siglongjmp(g_unwinding_resume, 1);
  if (!g_handling.exchange(true)) {
    const CrashCapture::State* s = g_active.load();
    if (s != nullptr && s->reporting->load() && write_report(*s, signal, info, context)) send_and_wait(*s);
  } else {
    // Another thread is writing its report: let it finish and end the
    // process; this thread ends with it.
    const timespec pause{0, 50'000'000};
    for (int i = 0; i < 100; ++i) ::nanosleep(&pause, nullptr);
  }
  ::sigaction(signal, &g_previous[signal], nullptr);
  errno = saved_errno;
  ::raise(signal);
}

// Once per process: the handlers, and an alternate stack for the thread
// that installs them.
void install_handlers() {
  if (g_installed) return;
  g_installed = true;
  // backtrace loads the unwinder on its first call; do that now.
  void* warm[4];
  ::backtrace(warm, 4);
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t stack{};
    stack.ss_sp = new char[kAltStackSize];  // kept for the life of the process
    stack.ss_size = kAltStackSize;
    ::sigaltstack(&stack, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = &on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) ::sigaction(signal, &action, &g_previous[signal]);
}

std::string single_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

void capture_thread(CrashCapture::State* s) {
  pthread_setname_np(pthread_self(), "sentry-crash");
  while (true) {
    char request = 0;
    const ssize_t got = ::read(s->request[0], &request, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || request == 'q') return;
    if (s->send_now(s->report_path)) {
      std::error_code ignored;
      std::filesystem::remove(s->report_path, ignored);
    }
    const char done = 'a';
    write_all(s->ack[1], &done, 1);
  }
}

}  // namespace

CrashCapture::CrashCapture(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<CrashCapture> CrashCapture::install(CrashCaptureSettings settings, SendCrashReport send_now) {
  auto s = std::make_unique<State>();
  s->settings = std::move(settings);
  s->send_now = std::move(send_now);
  s->reporting = s->settings.reporting.get();
  s->session_sent = s->settings.session_sent.get();
  const std::filesystem::path folder = s->settings.folder;
  for (std::filesystem::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    s->folders.insert(s->folders.begin(), p.string());
    std::error_code ignored;
    if (std::filesystem::is_directory(p, ignored)) break;
  }
  const Uuid event_id = Uuid::random();
  s->report_path = folder / (event_id.simple() + ".crash");
  s->final_path = s->report_path.string();
  s->part_path = s->final_path + ".part";
  s->header = "tavro-crash 1\nevent_id=" + event_id.simple() + "\nrelease=" + single_line(s->settings.release) +
              "\nenvironment=" + single_line(s->settings.environment) + "\nsession=" + s->settings.session_id.simple() +
              "\nsession_started=" + std::to_string(s->settings.session_started_millis) + "\n";
  if (::pipe2(s->request, O_CLOEXEC) != 0 || ::pipe2(s->ack, O_CLOEXEC) != 0) return nullptr;
  s->thread = std::thread(capture_thread, s.get());

  std::lock_guard lock(g_registry_mutex);
  install_handlers();
  g_registry.push_back(s.get());
  g_active.store(s.get());
  return std::unique_ptr<CrashCapture>(new CrashCapture(std::move(s)));
}

CrashCapture::~CrashCapture() {
  {
    std::lock_guard lock(g_registry_mutex);
    std::erase(g_registry, state_.get());
    g_active.store(g_registry.empty() ? nullptr : g_registry.back());
  }
  const char quit = 'q';
  write_all(state_->request[1], &quit, 1);
  if (state_->thread.joinable()) state_->thread.join();
  for (int fd : {state_->request[0], state_->request[1], state_->ack[0], state_->ack[1]})
    if (fd >= 0) ::close(fd);
}

const std::filesystem::path& CrashCapture::report_path() const { return state_->report_path; }

std::vector<std::filesystem::path> pending_crash_reports(const std::filesystem::path& folder) {
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code ignored;
    if (name.ends_with(".crash.part")) {
      std::filesystem::remove(path, ignored);
    } else if (name.ends_with(".crash") && it->is_regular_file(ignored)) {
      found.emplace_back(it->last_write_time(ignored), path);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> paths;
  for (auto& [_, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace tavro::sentry
