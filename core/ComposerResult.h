#pragma once
// What every screen does when a mail or text-message composer it presented finishes: the
// presenting screen dismisses it, animated, and a sending that failed is told with the
// "Sending Failed" alert (cancelled, saved and sent need nothing more). Each screen's composer
// delegate ends here, so that no screen tells a failure differently or forgets to.
//
//   void mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult r, ...) {
//       mailComposerFinished(presentingScreen, r);
//   }

namespace platform::ui {
class ViewController;
enum class MailComposeResult;
enum class MessageComposeResult;
}  // namespace platform::ui

namespace tesmora {

// `presenter` (none: nothing to dismiss) dismisses the composer; a failure shows "Sending Failed"
// / "Please check your email account settings.".
void mailComposerFinished(platform::ui::ViewController* presenter, platform::ui::MailComposeResult result);
// The same for a text message; a failure shows "Sending Failed" / "Text message could not be sent.".
void messageComposerFinished(platform::ui::ViewController* presenter, platform::ui::MessageComposeResult result);

}  // namespace tesmora
