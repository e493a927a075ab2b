// Makes the speech of the engine's benchmarks when they are built:
// `make_wer_corpus <folder>` the word-error-rate corpus,
// `make_wer_corpus --speakers <folder>` the speaker corpus's own meetings,
// `make_wer_corpus --long <word corpus folder> <seconds> <folder>` one long
// recording of the word corpus's meetings.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "wer_corpus.h"

int main(int argc, char** argv) {
  const bool speakers = argc == 3 && std::string_view(argv[1]) == "--speakers";
  const bool long_recording = argc == 5 && std::string_view(argv[1]) == "--long";
  if (argc != 2 && !speakers && !long_recording) {
    std::cerr << "usage: make_wer_corpus [--speakers] <folder> | --long <word corpus folder> <seconds> <folder>\n";
    return 2;
  }
  try {
    if (long_recording) wer::make_long_recording(argv[2], argv[4], std::stod(argv[3]));
    else wer::make_corpus(argv[argc - 1], speakers ? wer::Corpus::speakers : wer::Corpus::words);
  } catch (const std::exception& e) {
    std::cerr << "make_wer_corpus: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
