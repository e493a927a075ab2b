#pragma once
// The speech the word-error-rate benchmark listens to: short two-voice
// meetings that espeak-ng says and sox mixes when the benchmark is built,
// listed in a manifest beside them.
//
// Manifest lines (tab-separated): "file <name> <rate> <channels> <label>"
// starts a file; each "sentence <start> <end> <text>" after it is one
// sentence of that file, where its clip lies in seconds.
#include <filesystem>
#include <string>
#include <vector>

namespace wer {

struct Sentence {
  double start = 0, end = 0;
  std::string text;
};

struct CorpusFile {
  std::filesystem::path path;
  int rate = 16000;
  int channels = 1;
  std::string label;
  std::vector<Sentence> sentences;
};

inline constexpr const char* kManifestName = "corpus.tsv";

// Makes the whole corpus in `dir` and writes its manifest last.
void make_corpus(const std::filesystem::path& dir);

// Reads the manifest in `dir`; empty when there is none.
std::vector<CorpusFile> read_corpus(const std::filesystem::path& dir);

// The file's samples at its own rate, its channels averaged into one, as a
// live capture would hand them over (the corpus is 16-bit PCM).
std::vector<float> read_mono_samples(const CorpusFile& file);

}  // namespace wer
