#pragma once
// System sounds: short sounds played for feedback (the scan sound) and the vibration.
//
// The machine plays nothing: every sound played is recorded, so that tests and the shell can see
// what the user would have heard or felt. A sound is created from a sound file (AIFF, WAVE or
// CAF, recognised by its first bytes); the vibration has the fixed identifier
// kSystemSoundVibrate and needs no file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

using SystemSoundID = uint32_t;

// The system's vibration "sound".
inline constexpr SystemSoundID kSystemSoundVibrate = 4095;

// One sound as it was played.
struct PlayedSound {
    enum class Kind {
        System,  // played as a system sound
        Alert,   // played as an alert sound: the sound, and the device vibrates too
    };
    Kind kind = Kind::System;
    SystemSoundID sound = 0;
    std::string path;       // the sound file ("" for the vibration)
    bool audible = false;   // a sound file was played
    bool vibrated = false;  // the device vibrated
    double time = 0;        // the main run loop's clock
};

class SystemSounds {
public:
    SystemSounds() = delete;

    // A sound from a file; nullopt when the file is missing, unreadable or not a sound file.
    // Identifiers start at 4097 and are never reused.
    static std::optional<SystemSoundID> createSystemSound(const std::string& path);
    // Forgets a created sound (playing it afterwards does nothing).
    static void disposeSystemSound(SystemSoundID sound);

    // Plays a created sound, or vibrates for kSystemSoundVibrate. Unknown identifiers play
    // nothing and are not recorded.
    static void playSystemSound(SystemSoundID sound);
    // Plays a created sound and vibrates; kSystemSoundVibrate vibrates only.
    static void playAlertSound(SystemSoundID sound);

    // Everything played since the start (or the last reset), oldest first.
    static std::vector<PlayedSound> played();
    // Forgets the record and every created sound (tests).
    static void resetForTesting();
};

}  // namespace platform::media
