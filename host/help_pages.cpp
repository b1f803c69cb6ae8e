/*
 * Maps each Help command to its page address and the text shown when the page cannot be opened.
 */
#include "host/help_pages.h"

#include "host/commands.h"

// The addresses come from build-time macros. Ids other than the five Help commands give nullopt,
// and OnHelp then does nothing.
std::optional<HelpPage> FindHelpPage(int id) {
    switch (id) {
        case command::VisitWebsite:
            return HelpPage{QStringLiteral(NERL_WEBSITE_URL), QStringLiteral("Unable to open the Nerl website.")};
        case command::GuiApiDocument:
            return HelpPage{QStringLiteral(NERL_GUI_API_URL), QStringLiteral("Unable to open the GUI API document.")};
        case command::GetIosApp:
            return HelpPage{QStringLiteral(NERL_IOS_APP_URL), QStringLiteral("Unable to open the iOS App page.")};
        case command::GetAndroidApp:
            return HelpPage{QStringLiteral(NERL_ANDROID_APP_URL),
                            QStringLiteral("Unable to open the Android App page.")};
        case command::GetSourceCode:
            return HelpPage{QStringLiteral(NERL_SOURCE_CODE_URL),
                            QStringLiteral("Unable to open the GitHub source code page.")};
        default:
            return std::nullopt;
    }
}
