/*
 * Builds speech recordings whose text is known, and reads them back. make_corpus turns a fixed
 * table of meetings into WAV files and notes the time, voice and text of their sentences in a
 * tab-separated manifest; read_corpus turns that manifest into CorpusFile entries, and
 * read_mono_samples loads the sound of one entry. make_long_recording stands on both readers: it
 * needs a word corpus already made, and joins its meetings while shifting their sentence times.
 * write_file_lines and read_corpus must agree on the order of the fields.
 */
#include "wer_corpus.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <stdexcept>
#include <utility>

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

// The two texts one after the other, for a longer meeting of more voices.
const std::vector<std::string>& both_texts() {
  static const std::vector<std::string> sentences = [] {
    std::vector<std::string> all = review_sentences();
    const auto& more = vantor::testing::meeting_sentences();
    // Takes the first five meeting sentences, so that text must have at least five; with the ten
    // above this makes fifteen.
    all.insert(all.end(), more.begin(), more.begin() + 5);
    return all;
  }();
  return sentences;
}

constexpr double kPauseSeconds = 1.0;

// The text is held as a function, so the tables below build no sentences until make_corpus calls
// it.
struct Meeting {
  const char* name;
  vantor::testing::Voices voices;
  const std::vector<std::string>& (*sentences)();
  // Table entries that leave out the fourth value get this pause.
  double pause_seconds = kPauseSeconds;
};

// Four voice pairs: US and British English, male and female, two texts.
// espeak-ng 1.51 drops a variant given after "en-gb" (the voice stays the
// male one), so a British variant names the voice by its file, "gmw/en".
const Meeting kPairs[] = {
    {"us-gbf3", {"en-us", "gmw/en+f3"}, vantor::testing::meeting_sentences},
    {"gb-usf3", {"en-gb", "en-us+f3"}, review_sentences},
    {"usm3-usf2", {"en-us+m3", "en-us+f2"}, vantor::testing::meeting_sentences},
    {"rp-usf4", {"en-gb-x-rp", "en-us+f4"}, review_sentences},
};

// Harder to tell apart: two pairs of one family and gender (US and British
// variants of a male voice, of a female one), and three voices taking turns.
const Meeting kSpeakerMeetings[] = {
    {"same-usm3-gbm1", {"en-us+m3", "gmw/en+m1"}, vantor::testing::meeting_sentences},
    {"same-usf2-gbf4", {"en-us+f2", "gmw/en+f4"}, review_sentences},
    {"three-us-gbf3-usm7", {"en-us", "gmw/en+f3", "en-us+m7"}, both_texts},
    // Turns taken quicker than the splitter's pause: utterances that hold
    // two voices, which only a change inside them tells apart.
    {"quick-usm3-usf2", {"en-us+m3", "en-us+f2"}, review_sentences, 0.0},
};

constexpr double kNoiseVolume = 0.1;  // pink noise at -20 dB

void write_file_lines(std::ostream& out, const CorpusFile& f) {
  // Only the file name is written, not the folder: read_corpus puts its own `dir` in front, so a
  // corpus folder can be moved as a whole.
  out << "file\t" << f.path.filename().string() << '\t' << f.rate << '\t' << f.channels << '\t' << f.label << '\n';
  for (const auto& s : f.sentences)
    out << "sentence\t" << s.start << '\t' << s.end << '\t' << s.voice << '\t' << s.text << '\n';
}

}  // namespace

void make_corpus(const fs::path& dir, Corpus corpus) {
  fs::create_directories(dir);
  std::ostringstream manifest;
  // Six significant digits: a start of 123.45678 s is written as 123.457.
  manifest.precision(6);
  auto make = [&](const Meeting& pair, const std::string& label, double noise, int rate, int channels) {
    CorpusFile f;
    f.path = dir / (label + ".wav");
    f.rate = rate;
    f.channels = channels;
    f.label = label;
    // Each file is made in a folder of its own, whose pieces are removed.
    const fs::path work = dir / (label + ".parts");
    fs::create_directories(work);
    for (const auto& s : vantor::testing::make_meeting_wav(work / "meeting.wav", pair.sentences(), pair.pause_seconds, noise,
                                                            rate, channels, pair.voices))
      f.sentences.push_back({s.start, s.end, s.text, s.voice});
    // The move stays inside `dir`, and must come before the work folder is removed with everything
    // in it.
    fs::rename(work / "meeting.wav", f.path);
    fs::remove_all(work);
    write_file_lines(manifest, f);
  };
  for (const Meeting& m : corpus == Corpus::words ? std::span<const Meeting>(kPairs) : std::span<const Meeting>(kSpeakerMeetings)) {
    make(m, std::string(m.name) + "-clean", 0, 16000, 1);
    make(m, std::string(m.name) + "-noise20", kNoiseVolume, 16000, 1);
  }
  // One more file at another rate and in stereo; make_long_recording passes over it.
  if (corpus == Corpus::words) make(kPairs[0], std::string(kPairs[0].name) + "-clean-44k-stereo", 0, 44100, 2);
  // Lines are gathered in memory until here, so an exception while a file is being made leaves no
  // half-written manifest.
  std::ofstream(dir / kManifestName) << manifest.str();
}

// `dir` must not be `words_dir`: both manifests have the same name, and this one would replace the
// corpus's.
void make_long_recording(const fs::path& words_dir, const fs::path& dir, double seconds) {
  std::vector<std::pair<CorpusFile, double>> meetings;  // with their lengths
  for (CorpusFile& f : read_corpus(words_dir)) {
    // The pieces are joined end to end, so they must share one rate and channel count; these are
    // also the defaults that `out` keeps below.
    if (f.rate != 16000 || f.channels != 1) continue;
    // Measured from the samples, not from the last sentence's end, so that silence after the last
    // sentence counts too.
    const double length = static_cast<double>(read_mono_samples(f).size()) / f.rate;
    meetings.emplace_back(std::move(f), length);
  }
  if (meetings.empty()) throw std::runtime_error("no 16 kHz meetings in " + words_dir.string());
  fs::create_directories(dir);
  CorpusFile out;
  out.path = dir / "long.wav";
  out.label = "long";
  std::vector<std::string> concat = {"sox"};
  double at = 0;
  // Goes round the meetings until the length is reached, never cutting one: with lengths of 40 and
  // 50 s and 100 s asked for, it takes 40, 50 and 40, which makes 130 s.
  for (std::size_t i = 0; at < seconds; ++i) {
    const auto& [meeting, length] = meetings[i % meetings.size()];
    concat.push_back(meeting.path.string());
    // Each sentence is copied, since the same meeting can come round again and needs its unshifted
    // times then.
    for (Sentence s : meeting.sentences) {
      s.start += at;
      s.end += at;
      out.sentences.push_back(std::move(s));
    }
    at += length;
  }
  concat.push_back(out.path.string());
  if (vantor::testing::run_command(concat) != 0) throw std::runtime_error("sox could not join the meetings");
  std::ostringstream manifest;
  // More digits than make_corpus uses, as times grow with the length: 4000.125 s would become
  // 4000.12 or 4000.13 with six.
  manifest.precision(9);
  write_file_lines(manifest, out);
  std::ofstream(dir / kManifestName) << manifest.str();
}

std::vector<CorpusFile> read_corpus(const fs::path& dir) {
  std::ifstream in(dir / kManifestName);
  std::vector<CorpusFile> files;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    // An empty field at the end of a line is not seen by getline, so a sentence without text has
    // four fields and is refused below, as is a text holding a tab.
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() == 5 && fields[0] == "file") {
      files.push_back({dir / fields[1], std::stoi(fields[2]), std::stoi(fields[3]), fields[4], {}});
    } else if (fields.size() == 5 && fields[0] == "sentence" && !files.empty()) {
      // The voice stands before the text in the manifest, but after it in Sentence.
      files.back().sentences.push_back({std::stod(fields[1]), std::stod(fields[2]), fields[4], std::stoi(fields[3])});
    } else if (!line.empty()) {
      throw std::runtime_error("bad corpus manifest line: " + line);
    }
  }
  return files;
}

std::vector<float> read_mono_samples(const CorpusFile& file) {
  std::ifstream in(file.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // WAV numbers are little-endian, so the bytes are taken from the highest, i + 3, down to i.
  auto u32 = [&](std::size_t i) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    return v;
  };
  // The first chunk follows the 12 bytes of the RIFF header; each chunk has a four-byte name and a
  // four-byte length before its content.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t len = u32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) {
      // The length is held to the bytes really there, and a partial frame is dropped: 10 bytes of
      // stereo are 5 samples, so 2 frames. The channel count comes from the CorpusFile, not from
      // the WAV header, and must match the sound.
      const std::size_t frames = std::min<std::size_t>(len, bytes.size() - at - 8) / 2 / static_cast<std::size_t>(file.channels);
      std::vector<float> out(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < file.channels; ++c) {
          const std::size_t i = at + 8 + (f * static_cast<std::size_t>(file.channels) + static_cast<std::size_t>(c)) * 2;
          const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
          // Brings samples into -1 up to just under 1: -32768 becomes -1, and 16384 becomes 0.5.
          sum += static_cast<float>(v) / 32768.0f;
        }
        out[f] = sum / static_cast<float>(file.channels);
      }
      return out;
    }
    // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + len + (len & 1);
  }
  throw std::runtime_error("no samples in " + file.path.string());
}

}  // namespace wer
