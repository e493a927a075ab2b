/*
 * Builds the model paths by choosing one base folder and joining fixed file names to it; both
 * inputs are checked before the choice, so a bad executable path fails the call even when the
 * resource folder would have won.
 */
#include "bindings/vantor/runtime_models.h"

#include <algorithm>

#include "base/utf8.h"

namespace tavro::vantor {
namespace fs = std::filesystem;
namespace {

std::string forward_slashed(const fs::path& path) {
  std::string text = base::utf8_lossy(path.native());
  std::ranges::replace(text, '\\', '/');
  return text;
}

}  // namespace

std::expected<records::TranscriptionRuntimeResources, std::string> runtime_models_resolve(
    const std::expected<fs::path, std::string>& resource_dir, const std::expected<fs::path, std::string>& current_exe) {
  if (!resource_dir) return std::unexpected("Failed to resolve app resource dir: " + resource_dir.error());
  if (!current_exe) return std::unexpected("Failed to resolve current exe: " + current_exe.error());
  if (!current_exe->has_parent_path()) return std::unexpected(std::string("Failed to resolve current exe dir"));

  std::error_code ec;
  fs::path dir = *resource_dir / "runtime-models";
  // symlink_status does not follow links, so a dangling link counts as present. With the
  // error_code overload a failed look-up does not throw; it counts as absent and the folder beside
  // the executable is taken: /opt/tavro gives /opt/runtime-models.
  if (!fs::exists(fs::symlink_status(dir, ec))) dir = current_exe->parent_path() / "runtime-models";
  return records::TranscriptionRuntimeResources{
      .runtime_models_dir = forward_slashed(dir),
      .vad_model_path = forward_slashed(dir / "ggml-silero-v6.2.0.bin"),
      .segmentation_model_path = forward_slashed(dir / "sherpa-onnx-pyannote-segmentation-3-0.onnx"),
      .embedding_model_path = forward_slashed(dir / "wespeaker_en_voxceleb_resnet34_LM.onnx"),
      .punctuation_model_path = forward_slashed(dir / "punct/model.int8.onnx"),
  };
}

}  // namespace tavro::vantor
