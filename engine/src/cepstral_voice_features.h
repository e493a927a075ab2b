#pragma once
// The voice features of real speech: the recogniser front end's cepstra
// (without their first, the loudness) and the pitch (pitch_track.h), on the
// frames where a pitch is found, that is voiced speech. The cepstra come from
// a front end of the recogniser's own configuration, so they are the ones
// its acoustic model hears, except that no frame is left out as silence.
#include <memory>

#include "voice_features.h"

struct cmd_ln_s;

namespace vantor {

// `recogniser_config` is the recogniser's configuration (pocketsphinx's);
// it is read, not kept. Null when the front end cannot be built from it.
std::unique_ptr<VoiceFeatures> make_cepstral_voice_features(cmd_ln_s* recogniser_config);

}  // namespace vantor
