#pragma once
// The editor's command set: identifiers, menu texts, the menu bar's shape,
// the toolbar's tooltips, which commands are greyed, and the caption.

#include <optional>
#include <span>
#include <string_view>

#include <QString>

namespace command {
constexpr int Run = 1001;
constexpr int Stop = 1002;
constexpr int New = 1003;
constexpr int Open = 1004;
constexpr int Save = 1005;
constexpr int SaveAs = 1006;
constexpr int Find = 1007;
constexpr int Replace = 1008;
constexpr int VisitWebsite = 1009;
constexpr int GuiApiDocument = 1010;
constexpr int GetIosApp = 1011;
constexpr int GetAndroidApp = 1012;
constexpr int GetSourceCode = 1013;
constexpr int ScriptMarket = 1014;
constexpr int FirstDemo = 1100;
constexpr int LastDemo = 1163;
}  // namespace command

// One menu entry; id 0 is a separator.
struct MenuItemSpec {
    int id;
    std::string_view text;
};

// A pop-up of the menu bar, or of the Demos pop-up.
struct MenuSpec {
    std::string_view title;
    std::span<const MenuItemSpec> items;
};

// The menu bar's pop-ups in order; "&Demos" has no items of its own and
// holds the DemoMenus() pop-ups instead.
std::span<const MenuSpec> MenuBarMenus();
std::span<const MenuSpec> DemoMenus();
constexpr std::string_view DemosMenuTitle = "&Demos";

// The toolbar's buttons in order, 0 for a separator, and the tooltip of each
// drawn image (absent for an id without one).
std::span<const int> ToolbarButtons();
std::optional<std::string_view> ToolbarTooltip(int id);

bool IsHelpCommand(int id);
bool IsDemoCommand(int id);

// Save is there to do when no run is active and the document has a path or
// unsaved changes.
bool IsSaveAvailable(bool running, bool hasPath, bool modified);

// Whether a command is enabled in the menu and on the toolbar.
bool IsCommandEnabled(int id, bool running, bool saveAvailable);

// "Nerl Script Runner - <name>", with "Untitled" for an empty name and " *"
// when there are unsaved changes.
QString WindowCaption(const QString& displayName, bool modified);
