// Cost of a recording in the real tallyrec (capture, WAV file and streaming to the speech
// service's stand-in over TLS), on a private PulseAudio daemon with one 48 kHz stereo null
// sink playing a tone and a null source as microphone. The reference is parecord recording
// the same monitor at 20 ms fragments for the same time, side by side: both CPU times come
// from the same seconds of the same machine. Two kinds of player feed the sink: one that
// writes 20 ms fragments (pacat --latency-msec=20) and one with large buffers (paplay of a
// long WAV file, as music players and browsers play). Each player gets ROUNDS recordings of
// the same tallyrec, as in a day of meetings; the printed figure is the worse of the two
// players' median ratios (goal: at most 1.0), with tallyrec's peak resident size (goal: under
// 20 MB). A round that recorded too little audio cannot be measured: the benchmark fails.
// tallyrec binds 127.0.0.1:9876: run it where that port is free (its own network namespace).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int RECORD_SECONDS = 30;
constexpr double GOAL_RATIO = 1.0;
constexpr double GOAL_RSS_MB = 20;
constexpr int TONE_RATE = 48000;
constexpr int DEFAULT_ROUNDS = 5;
constexpr double LEAST_AUDIO_SHARE = 0.8;  // of RECORD_SECONDS, in tallyrec's WAV file
constexpr auto PLAYER_SETTLE = std::chrono::seconds(2);

// What this program started and has not ended yet; a failure ends it all.
std::vector<pid_t> running;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "capture_cpu_bench: %s; no figure\n", why.c_str());
  for (pid_t pid : running) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::exit(1);
}

pid_t spawn(const std::vector<std::string>& arguments, const fs::path& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) fail("cannot start " + arguments[0]);
  running.push_back(pid);
  return pid;
}

int wait_exit(pid_t pid, rusage* usage = nullptr) {
  int status = 0;
  wait4(pid, &status, 0, usage);
  std::erase(running, pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void end(pid_t pid, int signal_number = SIGTERM) {
  kill(pid, signal_number);
  wait_exit(pid);
}

bool run_quietly(const std::vector<std::string>& arguments) { return wait_exit(spawn(arguments)) == 0; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls a child's output file until it holds `text`; returns the line that holds it.
std::string wait_for_output(const fs::path& path, const std::string& text) {
  for (int tries = 0; tries < 200; ++tries) {
    std::istringstream lines(read_text(path));
    for (std::string line; std::getline(lines, line);) {
      if (line.find(text) != std::string::npos) return line;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  fail("no \"" + text + "\" in " + path.string());
}

// CPU seconds of a running process, all its threads (also those that ended), to the ns.
double cpu_seconds(pid_t pid) {
  clockid_t clock;
  timespec now{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) fail("no CPU clock of tallyrec");
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double peak_rss_mb(pid_t pid) {
  std::istringstream status(read_text("/proc/" + std::to_string(pid) + "/status"));
  for (std::string word; status >> word;) {
    if (word == "VmHWM:" && status >> word) return std::stod(word) / 1024;
  }
  fail("no VmHWM");
}

void put_le(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(value >> (8 * i)));
}

// `seconds` of a 440 Hz tone at half scale, 16-bit stereo, written a second at a time: raw
// for pacat, behind a WAV header for paplay.
void write_tone(const fs::path& path, int seconds, bool wav) {
  std::ofstream out(path, std::ios::binary);
  const std::uint32_t data_bytes = std::uint32_t(TONE_RATE) * 4 * std::uint32_t(seconds);
  if (wav) {
    out.write("RIFF", 4);
    put_le(out, data_bytes + 36, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 2, 2);
    put_le(out, TONE_RATE, 4);
    put_le(out, TONE_RATE * 4, 4);
    put_le(out, 4, 2);
    put_le(out, 16, 2);
    out.write("data", 4);
    put_le(out, data_bytes, 4);
  }
  std::vector<std::int16_t> second(std::size_t(TONE_RATE) * 2);
  for (std::size_t frame = 0; frame < std::size_t(TONE_RATE) * std::size_t(seconds); ++frame) {
    auto value = static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * M_PI * 440 * double(frame) / TONE_RATE)));
    second[2 * (frame % TONE_RATE)] = second[2 * (frame % TONE_RATE) + 1] = value;
    if (frame % TONE_RATE == TONE_RATE - 1) {
      out.write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size() * 2));
    }
  }
}

pid_t start_daemon(const fs::path& folder) {
  fs::create_directories(folder / "run");
  fs::create_directories(folder / "home");
  fs::permissions(folder / "run", fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  setenv("HOME", (folder / "home").c_str(), 1);
  const std::string socket = (folder / "run" / "native").string();
  pid_t daemon = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--log-target=stderr", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                        "-L", "module-null-sink sink_name=bench rate=48000 channels=2",
                        "-L", "module-null-source source_name=benchmic"},
                       folder / "pulse.log");
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  for (int tries = 0; !run_quietly({"pactl", "info"}); ++tries) {
    if (tries > 100) fail("PulseAudio did not start; see " + (folder / "pulse.log").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  run_quietly({"pactl", "set-default-source", "benchmic"});
  return daemon;
}

// The speech service's stand-in; SSL_CERT_FILE and ORVANE_SPEECH_HOST then lead to it.
pid_t start_stand_in(const fs::path& folder) {
  const fs::path script = fs::path(ORVANE_SOURCE_DIR) / "tests/standins/speech_standin.py";
  pid_t stand_in = spawn({"/usr/bin/python3", script.string(), "--frames", "/dev/null"}, folder / "standin.out");
  std::string port = wait_for_output(folder / "standin.out", "port ").substr(5);
  setenv("SSL_CERT_FILE", wait_for_output(folder / "standin.out", "ca ").substr(3).c_str(), 1);
  setenv("ORVANE_SPEECH_HOST", ("localhost:" + port).c_str(), 1);
  return stand_in;
}

bool post(const std::string& route, const std::string& expected_body) {
  const fs::path reply = fs::temp_directory_path() / ("capture-bench-reply-" + std::to_string(getpid()));
  run_quietly({"curl", "-s", "-m", "15", "-o", reply.string(), "-X", "POST", "http://127.0.0.1:9876" + route});
  bool answered = read_text(reply) == expected_body;
  fs::remove(reply);
  return answered;
}

struct Round {
  double recording_cpu;
  double reference_cpu;
  double wav_seconds;
};

double cpu_seconds_of(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One recording of RECORD_SECONDS while the tone plays, with parecord on the same monitor.
Round measure_round(pid_t recorder, const fs::path& folder) {
  const double idle_cpu = cpu_seconds(recorder);
  if (!post("/start", R"({"status":"recording"})")) fail("POST /start was refused");
  pid_t reference = spawn({"parecord", "--latency-msec=20", "--device=bench.monitor", "--format=s16le",
                           "--rate=48000", "--channels=2", "--file-format=wav", (folder / "parecord.wav").string()});
  std::this_thread::sleep_for(std::chrono::seconds(RECORD_SECONDS));
  kill(reference, SIGINT);
  if (!post("/stop", R"({"status":"idle"})")) fail("POST /stop was not answered idle");
  Round round{};
  round.recording_cpu = cpu_seconds(recorder) - idle_cpu;
  rusage usage{};
  wait_exit(reference, &usage);
  round.reference_cpu = cpu_seconds_of(usage);
  round.wav_seconds = double(fs::file_size(folder / "tmp/agente-orvane/reuniao_audio.wav") - 44) / 32000;
  if (round.wav_seconds < LEAST_AUDIO_SHARE * RECORD_SECONDS) {
    fail("tallyrec recorded only " + std::to_string(round.wav_seconds) + " s of audio: not a recording to measure");
  }
  return round;
}

struct Player {
  std::string name;
  std::vector<std::string> command;
};

// The players, each writing into the sink "bench" what plays for all its rounds.
std::vector<Player> players(const fs::path& folder, int rounds) {
  const int seconds = rounds * (RECORD_SECONDS + 10);
  write_tone(folder / "tone.raw", seconds, false);
  write_tone(folder / "tone.wav", seconds, true);
  return {
      {"20 ms fragments (pacat --latency-msec=20)",
       {"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=2", "--latency-msec=20",
        "--device=bench", (folder / "tone.raw").string()}},
      {"large buffers (paplay of a long WAV)", {"paplay", "--device=bench", (folder / "tone.wav").string()}},
  };
}

struct Spread {
  double min;
  double median;
  double max;
};

Spread spread(std::vector<double> values) {
  std::ranges::sort(values);
  return {values.front(), values[values.size() / 2], values.back()};
}

// The rounds of one player, one player for all of them so that no round begins on an idle sink.
Spread measure_player(const Player& player, pid_t recorder, const fs::path& folder, int rounds) {
  std::printf("player: %s\n", player.name.c_str());
  pid_t playing = spawn(player.command);
  std::this_thread::sleep_for(PLAYER_SETTLE);
  std::vector<double> ratios;
  for (int number = 1; number <= rounds; ++number) {
    const Round round = measure_round(recorder, folder);
    ratios.push_back(round.recording_cpu / round.reference_cpu);
    std::printf("  round %d: tallyrec %.3f s CPU (%.1f s of 16 kHz audio in its WAV file), parecord %.3f s CPU: %.2f\n",
                number, round.recording_cpu, round.wav_seconds, round.reference_cpu, ratios.back());
    std::fflush(stdout);
  }
  end(playing);
  const Spread figures = spread(ratios);
  std::printf("  ratio tallyrec/parecord over %d rounds: min %.2f, median %.2f, max %.2f\n", rounds, figures.min,
              figures.median, figures.max);
  return figures;
}

}  // namespace

// An optional argument sets the number of rounds per player.
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_ROUNDS;
  std::string pattern = (fs::temp_directory_path() / "capture-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("no temporary folder");
  const fs::path folder = pattern;
  const fs::path tallyrec = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "recorder/tallyrec";
  if (!fs::exists(tallyrec)) fail("no " + tallyrec.string());

  pid_t daemon = start_daemon(folder);
  pid_t stand_in = start_stand_in(folder);
  const std::vector<Player> kinds = players(folder, rounds);

  fs::create_directories(folder / "tmp");
  setenv("TMPDIR", (folder / "tmp").c_str(), 1);
  pid_t recorder = spawn({tallyrec.string()}, folder / "tallyrec.out");
  wait_for_output(folder / "tallyrec.out", "[tallyrec] http em 127.0.0.1:9876");
  std::ofstream(folder / "tmp/agente-orvane/stream_token.txt") << "bench-token\n";
  fs::permissions(folder / "tmp/agente-orvane/stream_token.txt", fs::perms::owner_read | fs::perms::owner_write);

  std::printf("reference: parecord --latency-msec=20 recording the sink's monitor during each of tallyrec's "
              "%d s recordings\n", RECORD_SECONDS);
  double worse = 0;
  for (const Player& player : kinds) worse = std::max(worse, measure_player(player, recorder, folder, rounds).median);
  const double peak_mb = peak_rss_mb(recorder);

  end(recorder, SIGKILL);
  end(stand_in);
  end(daemon);
  fs::remove_all(folder);

  std::printf("CPU ratio tallyrec/parecord, the worse of the two players' medians: %.2f (goal <= %.1f) %s; "
              "tallyrec peak RSS %.1f MB (goal < %.0f MB) %s\n",
              worse, GOAL_RATIO, worse <= GOAL_RATIO ? "ok" : "OVER GOAL", peak_mb, GOAL_RSS_MB,
              peak_mb < GOAL_RSS_MB ? "ok" : "OVER GOAL");
  return 0;
}
