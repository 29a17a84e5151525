// Draws the application's small pictures into resources/images (PNG files, read through
// platform::Image::named): the Scan screen's badges, the scanner overlay's buttons and
// indicators, the generator's buttons, the Create tab's icons and the location editor's
// crosshair, the detail screen's warning mark and the composers' paper clip. Run: make_images
// OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/media/Drawing.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"

namespace {

// A square of `size` points: a filled square inset by 2 points on a clear ground, with a clear
// hole inset by 6 points when `ring`.
std::shared_ptr<platform::Image> badge(double size, double r, double g, double b, bool ring = false) {
    auto ctx = platform::BitmapContext::create(size, size);
    if (!ctx) return nullptr;
    ctx->setFillColor(r, g, b, 1);
    ctx->fillRect(2, 2, size - 4, size - 4);
    if (ring) ctx->clearRect(6, 6, size - 12, size - 12);
    return ctx->takeImage();
}

// A square of `size` points filled edge to edge with one opaque colour.
std::shared_ptr<platform::Image> solid(double size, double r, double g, double b) {
    auto ctx = platform::BitmapContext::create(size, size);
    if (!ctx) return nullptr;
    ctx->setFillColor(r, g, b, 1);
    ctx->fillAll();
    return ctx->takeImage();
}

// The history's pictures, 32 points: a dark square with a small light mark whose place follows
// the name's first letter, so that two pictures are told apart.
std::shared_ptr<platform::Image> historyBadge(const std::string& name) {
    auto ctx = platform::BitmapContext::create(32, 32);
    if (!ctx) return nullptr;
    ctx->setFillColor(0.3, 0.3, 0.3, 1);
    ctx->fillRect(4, 4, 24, 24);
    const unsigned char first = name.empty() ? 'x' : static_cast<unsigned char>(name[0]);
    ctx->setFillColor(1, 1, 1, 1);
    ctx->fillRect(8 + double(first % 12), 12, 4, 8);
    return ctx->takeImage();
}

bool save(const std::filesystem::path& dir, const std::string& name, const std::shared_ptr<platform::Image>& image) {
    if (!image) {
        std::fprintf(stderr, "make_images: %s: cannot draw\n", name.c_str());
        return false;
    }
    const auto file = dir / (name + ".png");
    auto written = platform::writePng(*image, file);
    if (!written) {
        std::fprintf(stderr, "make_images: %s\n", written.error().message.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_images OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    // The Scan screen: the photo-album button (normal and highlighted) and the information
    // button (a check on current phones, a warning on old ones), 24 points.
    const double green[3] = {0.2, 0.7, 0.1}, amber[3] = {0.95, 0.6, 0.1};
    for (const char* name : {"PhotoAlbums_Big", "PhotoAlbums_Big_Highlighted", "check_button"})
        ok &= save(dir, name, badge(24, green[0], green[1], green[2]));
    ok &= save(dir, "warning_button", badge(24, amber[0], amber[1], amber[2]));
    // The scanner overlay: torch on and off and the camera switch (a ring), 22 points; the
    // indicators of a scan in progress and of a code read, 16 points.
    ok &= save(dir, "Torch_On", badge(22, 1.0, 0.85, 0.1));
    ok &= save(dir, "Torch_Off", badge(22, 0.55, 0.55, 0.55));
    ok &= save(dir, "switch_camera", badge(22, 0.9, 0.9, 0.9, true));
    ok &= save(dir, "indicator_green", badge(16, 0.1, 0.8, 0.2));
    ok &= save(dir, "indicator_orange", badge(16, 1.0, 0.55, 0.0));
    // The generator's buttons, 28 points: action, settings, colours, full screen, and the lock
    // of an encrypted (closed) or plain (open, a ring) code.
    ok &= save(dir, "action_button", badge(28, 0.25, 0.45, 0.8));
    ok &= save(dir, "settings_button", badge(28, 0.5, 0.5, 0.5));
    ok &= save(dir, "color_button", badge(28, 0.85, 0.3, 0.55));
    ok &= save(dir, "magnify_button", badge(28, 0.3, 0.6, 0.6, true));
    ok &= save(dir, "lock_button", badge(28, 0.2, 0.2, 0.2));
    ok &= save(dir, "unlock_button", badge(28, 0.2, 0.2, 0.2, true));
    // The history: the kind icons (the kind's label, blanks as "_"), the row marks and the row
    // menu's buttons.
    for (const char* name : {"URL",
                             "Location",
                             "Bookmark",
                             "Contact_Card",
                             "Phone_Call",
                             "Text_Message",
                             "Email",
                             "Event",
                             "Encrypted_Text",
                             "Text",
                             "App_URL",
                             "Data_URL",
                             "Tweet",
                             "YouTube_Video",
                             "Foursquare_URL",
                             "Foursquare_Venue",
                             "Foursquare_Venue_URL",
                             "iTunes_URL",
                             "Facebook_URL",
                             "Yelp_URL",
                             "Gowalla_URL",
                             "StreamS_URL",
                             "BlackBerry_PIN",
                             "Wi-Fi_Network",
                             "Android_Market",
                             "iCloud",
                             "Favorite",
                             "inner-shadow",
                             "EditName",
                             "Star",
                             "DisplayQRCode",
                             "Trash"})
        ok &= save(dir, name, historyBadge(name));
    // The Create tab's kind icons, as the history's.
    for (const char* name : {"Create_URL", "Create_Location", "Create_Contact", "Create_Event", "Create_Phone_Call",
                             "Create_Text_Message", "Create_Email", "Create_Tweet", "Create_WIFI_Network",
                             "Create_iTunes_URL", "Create_Foursquare_Venue_URL", "Create_Text", "Create_Clipboard"})
        ok &= save(dir, name, historyBadge(name + 7));
    // The location editor's crosshair: a ring of 31 points.
    ok &= save(dir, "crosshair", badge(31, 0.8, 0.1, 0.1, true));
    // The detail screen's warning mark: an amber square of 16 points.
    ok &= save(dir, "warning", solid(16, 0xF0 / 255.0, 0xB0 / 255.0, 0x20 / 255.0));
    // The composers' paper clip over an attached picture: a grey ring of 24 points.
    ok &= save(dir, "paperclip", badge(24, 0.55, 0.55, 0.6, true));
    return ok ? 0 : 1;
}
