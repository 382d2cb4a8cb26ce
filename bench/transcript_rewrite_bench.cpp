// Cost of one rewrite of the transcript file (lock, build the JSON, serialize, truncate and
// write) against writing the same bytes with one plain open/write/close, measured in the same
// run for transcripts of 10 to 5000 turns of about 200 characters. Goals: the rewrite costs at
// most twice the plain write, and its cost per turn stays flat as the transcript grows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "shared_state.h"
#include "transcript_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// A turn of about 200 characters, Portuguese with a few accented letters and a quotation.
tallyrec::TranscriptSegment make_turn(std::size_t index) {
  std::string text = "Turno " + std::to_string(index) +
                     ": então combinamos que a revisão do orçamento fica para a próxima reunião, "
                     "e o \"relatório\" sai na sexta; alguém discorda? Ninguém, ótimo, seguimos com a pauta.";
  return {index % 3 == 0 ? "A" : "B", text, index % 50 != 49};
}

template <class F>
double median_microseconds(int repeats, F&& run) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
  return times[repeats / 2];
}

void plain_write(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::exit(1);
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
  ::close(fd);
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "transcript-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const std::filesystem::path folder = pattern;
  auto state = tallyrec::make_shared_state(folder);
  state->recording = true;
  const std::filesystem::path plain_path = folder / "plain.json";

  std::printf("reference (plain_us): one plain open, write and close of the same bytes, in the same run\n");
  std::printf("%6s %10s %12s %10s %8s %14s\n", "turns", "bytes", "rewrite_us", "plain_us", "ratio", "rewrite_us/turn");
  for (std::size_t turns : {10, 100, 1000, 5000}) {
    state->segments.with([&](tallyrec::TurnList& list) {
      list.clear();
      for (std::size_t i = 0; i < turns; ++i) list.push_back(make_turn(i));
    });
    tallyrec::save_live_transcript(*state);
    const std::string bytes = read_all(state->transcript_path);
    if (bytes.empty()) {
      std::fprintf(stderr, "transcript_rewrite_bench: the transcript file was not written; no figure\n");
      return 1;
    }
    const int repeats = static_cast<int>(std::max<std::size_t>(15, 20000 / turns));
    const double rewrite = median_microseconds(repeats, [&] { tallyrec::save_live_transcript(*state); });
    const double plain = median_microseconds(repeats, [&] { plain_write(plain_path, bytes); });
    std::printf("%6zu %10zu %12.1f %10.1f %8.2f %14.3f\n", turns, bytes.size(), rewrite, plain, rewrite / plain,
                rewrite / static_cast<double>(turns));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
