// Makes the word-error-rate benchmark's speech when the benchmark is built.
#include <exception>
#include <iostream>

#include "wer_corpus.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_wer_corpus <folder>\n";
    return 2;
  }
  try {
    wer::make_corpus(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "make_wer_corpus: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
