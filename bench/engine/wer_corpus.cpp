#include "wer_corpus.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "fixtures.h"

namespace wer {
namespace {

namespace fs = std::filesystem;

// A second meeting, so the settings are not chosen for one text alone.
const std::vector<std::string>& review_sentences() {
  static const std::vector<std::string> sentences = {
      "Hello, this is the quarterly review of the support team.",
      "We answered more calls than last year, and most customers were happy.",
      "The waiting time went down after we added the evening shift.",
      "Some people still wait too long on Monday mornings.",
      "Could we move two people from the afternoon to the morning?",
      "Yes, but then the afternoon will be short of staff.",
      "Maybe we can train the new team members a little faster.",
      "I will write a short plan and share it with the managers.",
      "Good, let us look at the plan together next Thursday.",
      "Thanks everyone, that is all for today.",
  };
  return sentences;
}

struct Pair {
  const char* name;
  vantor::testing::VoicePair voices;
  const std::vector<std::string>& (*sentences)();
};

// Four voice pairs: US and British English, male and female, two texts.
const Pair kPairs[] = {
    {"us-gbf3", {"en-us", "en-gb+f3"}, vantor::testing::meeting_sentences},
    {"gb-usf3", {"en-gb", "en-us+f3"}, review_sentences},
    {"usm3-usf2", {"en-us+m3", "en-us+f2"}, vantor::testing::meeting_sentences},
    {"rp-usf4", {"en-gb-x-rp", "en-us+f4"}, review_sentences},
};

constexpr double kPauseSeconds = 1.0;
constexpr double kNoiseVolume = 0.1;  // pink noise at -20 dB

void write_file_lines(std::ostream& out, const CorpusFile& f) {
  out << "file\t" << f.path.filename().string() << '\t' << f.rate << '\t' << f.channels << '\t' << f.label << '\n';
  for (const auto& s : f.sentences) out << "sentence\t" << s.start << '\t' << s.end << '\t' << s.text << '\n';
}

}  // namespace

void make_corpus(const fs::path& dir) {
  fs::create_directories(dir);
  std::ostringstream manifest;
  manifest.precision(6);
  auto make = [&](const Pair& pair, const std::string& label, double noise, int rate, int channels) {
    CorpusFile f;
    f.path = dir / (label + ".wav");
    f.rate = rate;
    f.channels = channels;
    f.label = label;
    // Each file is made in a folder of its own, whose pieces are removed.
    const fs::path work = dir / (label + ".parts");
    fs::create_directories(work);
    for (const auto& s : vantor::testing::make_meeting_wav(work / "meeting.wav", pair.sentences(), kPauseSeconds, noise,
                                                            rate, channels, pair.voices))
      f.sentences.push_back({s.start, s.end, s.text});
    fs::rename(work / "meeting.wav", f.path);
    fs::remove_all(work);
    write_file_lines(manifest, f);
  };
  for (const Pair& pair : kPairs) {
    make(pair, std::string(pair.name) + "-clean", 0, 16000, 1);
    make(pair, std::string(pair.name) + "-noise20", kNoiseVolume, 16000, 1);
  }
  make(kPairs[0], std::string(kPairs[0].name) + "-clean-44k-stereo", 0, 44100, 2);
  std::ofstream(dir / kManifestName) << manifest.str();
}

std::vector<CorpusFile> read_corpus(const fs::path& dir) {
  std::ifstream in(dir / kManifestName);
  std::vector<CorpusFile> files;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() == 5 && fields[0] == "file") {
      files.push_back({dir / fields[1], std::stoi(fields[2]), std::stoi(fields[3]), fields[4], {}});
    } else if (fields.size() == 4 && fields[0] == "sentence" && !files.empty()) {
      files.back().sentences.push_back({std::stod(fields[1]), std::stod(fields[2]), fields[3]});
    } else if (!line.empty()) {
      throw std::runtime_error("bad corpus manifest line: " + line);
    }
  }
  return files;
}

std::vector<float> read_mono_samples(const CorpusFile& file) {
  std::ifstream in(file.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t i) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    return v;
  };
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t len = u32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) {
      const std::size_t frames = std::min<std::size_t>(len, bytes.size() - at - 8) / 2 / static_cast<std::size_t>(file.channels);
      std::vector<float> out(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < file.channels; ++c) {
          const std::size_t i = at + 8 + (f * static_cast<std::size_t>(file.channels) + static_cast<std::size_t>(c)) * 2;
          const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
          sum += static_cast<float>(v) / 32768.0f;
        }
        out[f] = sum / static_cast<float>(file.channels);
      }
      return out;
    }
    at += 8 + len + (len & 1);
  }
  throw std::runtime_error("no samples in " + file.path.string());
}

}  // namespace wer
