/*
 * Sounds are recorded, never played. A process-wide state, guarded by one mutex, maps each created
 * identifier to its file path and keeps the played list. createSystemSound checks the file's first
 * bytes before it hands out the next identifier. Both play calls go through record, which looks up
 * the path and drops identifiers that are not known.
 */
#include "platform/media/Sound.h"

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/foundation/RunLoop.h"

namespace platform::media {

namespace {

struct SoundState {
    std::mutex mutex;
    std::map<SystemSoundID, std::string> sounds;
    // Only incremented, and resetForTesting leaves it alone, so identifiers are not reused after a
    // reset either.
    SystemSoundID next = 4097;
    std::vector<PlayedSound> played;
};

SoundState& state() {
    static SoundState s;
    return s;
}

// AIFF ("FORM" .. "AIFF"/"AIFC"), WAVE ("RIFF" .. "WAVE") or CAF ("caff").
bool looksLikeSoundFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char head[12] = {};
    in.read(head, sizeof head);
    // CAF is recognised by its first 4 bytes alone. AIFF and WAVE need 12 bytes, with the form
    // type at offset 8.
    if (in.gcount() < 4) return false;
    if (std::memcmp(head, "caff", 4) == 0) return true;
    if (in.gcount() < 12) return false;
    if (std::memcmp(head, "FORM", 4) == 0)
        return std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0;
    if (std::memcmp(head, "RIFF", 4) == 0) return std::memcmp(head + 8, "WAVE", 4) == 0;
    return false;
}

void record(PlayedSound::Kind kind, SystemSoundID sound) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    PlayedSound p;
    p.kind = kind;
    p.sound = sound;
    p.time = RunLoop::main().now();
    if (sound == kSystemSoundVibrate) {
        p.vibrated = true;
    } else {
        auto it = s.sounds.find(sound);
        // An identifier that was never created, or was disposed, returns here, so nothing is
        // recorded for it.
        if (it == s.sounds.end()) return;
        p.path = it->second;
        p.audible = true;
        // A file sound vibrates only when played as an alert. For example, an id of 4097 passed to
        // playSystemSound records audible true and vibrated false.
        p.vibrated = kind == PlayedSound::Kind::Alert;
    }
    s.played.push_back(std::move(p));
}

}  // namespace

std::optional<SystemSoundID> SystemSounds::createSystemSound(const std::string& path) {
    if (path.empty() || !looksLikeSoundFile(path)) return std::nullopt;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    SystemSoundID id = s.next++;
    s.sounds[id] = path;
    return id;
}

void SystemSounds::disposeSystemSound(SystemSoundID sound) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sounds.erase(sound);
}

void SystemSounds::playSystemSound(SystemSoundID sound) {
    record(PlayedSound::Kind::System, sound);
}

void SystemSounds::playAlertSound(SystemSoundID sound) {
    record(PlayedSound::Kind::Alert, sound);
}

std::vector<PlayedSound> SystemSounds::played() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.played;
}

void SystemSounds::resetForTesting() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.played.clear();
    s.sounds.clear();
}

}  // namespace platform::media
