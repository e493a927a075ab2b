#pragma once
// The speech the engine's benchmarks listen to: short meetings that
// espeak-ng says and sox mixes when the benchmarks are built, listed in a
// manifest beside them. The word-error-rate corpus holds two-voice meetings;
// the speaker corpus adds meetings that are harder to tell apart (two voices
// of one family and gender, three voices).
//
// Manifest lines (tab-separated): "file <name> <rate> <channels> <label>"
// starts a file; each "sentence <start> <end> <voice> <text>" after it is one
// sentence of that file: where its clip lies in seconds and which of the
// meeting's voices (from 0) says it.
#include <filesystem>
#include <string>
#include <vector>

namespace wer {

struct Sentence {
  double start = 0, end = 0;
  std::string text;
  int voice = 0;
};

struct CorpusFile {
  std::filesystem::path path;
  int rate = 16000;
  int channels = 1;
  std::string label;
  std::vector<Sentence> sentences;
};

inline constexpr const char* kManifestName = "corpus.tsv";

enum class Corpus { words, speakers };

// Makes the whole corpus in `dir` and writes its manifest last.
void make_corpus(const std::filesystem::path& dir, Corpus corpus = Corpus::words);

// Makes in `dir` one recording of about `seconds` from the word corpus in
// `words_dir`: its 16 kHz mono meetings, clean and in noise, one after the
// other and again until the length is reached (whole meetings), with the
// sentences of all of them in its manifest.
void make_long_recording(const std::filesystem::path& words_dir, const std::filesystem::path& dir, double seconds);

// Reads the manifest in `dir`; empty when there is none.
std::vector<CorpusFile> read_corpus(const std::filesystem::path& dir);

// The file's samples at its own rate, its channels averaged into one, as a
// live capture would hand them over (the corpus is 16-bit PCM).
std::vector<float> read_mono_samples(const CorpusFile& file);

}  // namespace wer
