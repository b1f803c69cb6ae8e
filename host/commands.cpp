/*
 * Holds the menu bar, demo menus, toolbar order and tooltips as constant tables handed out as
 * spans. It also holds the rules for which commands are enabled and for what the window caption
 * reads.
 */
#include "host/commands.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<MenuItemSpec, 6> FileItems{{
    {command::New, "&New\tCtrl+N"},
    {command::Open, "&Open...\tCtrl+O"},
    {command::ScriptMarket, "Script &Market..."},
    {0, ""},
    {command::Save, "&Save\tCtrl+S"},
    {command::SaveAs, "Save &As...\tCtrl+Shift+S"},
}};

constexpr std::array<MenuItemSpec, 2> EditItems{{
    {command::Find, "&Find...\tCtrl+F"},
    {command::Replace, "&Replace...\tCtrl+H"},
}};

constexpr std::array<MenuItemSpec, 2> RunItems{{
    {command::Run, "&Run\tF5"},
    {command::Stop, "S&top\tShift+F5"},
}};

constexpr std::array<MenuItemSpec, 6> HelpItems{{
    {command::VisitWebsite, "Visit &Website"},
    {command::GuiApiDocument, "&GUI API Document"},
    {0, ""},
    {command::GetIosApp, "Get &iOS App"},
    {command::GetAndroidApp, "Get &Android App"},
    {command::GetSourceCode, "Get Source Code from &Github"},
}};

constexpr std::array<MenuItemSpec, 5> StarterDemos{{
    {1100, "Starter"},
    {1101, "Collections"},
    {1102, "Loop Board"},
    {1103, "Function Lab"},
    {1104, "File I/O"},
}};

constexpr std::array<MenuItemSpec, 4> GameDemos{{
    {1120, "GUI 2048"},
    {1121, "GUI Sokoban"},
    {1122, "GUI Lucky Pairs"},
    {1123, "GUI Tetris"},
}};

constexpr std::array<MenuItemSpec, 4> GuiDemos{{
    {1140, "GUI Long Press"},
    {1141, "GUI Sketch"},
    {1143, "GUI Dict"},
    {1144, "GUI People"},
}};

constexpr std::array<MenuItemSpec, 2> NativeDemos{{
    {1160, "Native Device"},
    {1161, "Native Text"},
}};

constexpr std::array<MenuSpec, 5> BarMenus{{
    {"&File", FileItems},
    {"&Edit", EditItems},
    {DemosMenuTitle, {}},
    {"&Run", RunItems},
    {"&Help", HelpItems},
}};

constexpr std::array<MenuSpec, 4> DemoPopups{{
    {"Starter", StarterDemos},
    {"Game", GameDemos},
    {"GUI", GuiDemos},
    {"Native", NativeDemos},
}};

constexpr std::array<int, 9> ToolbarOrder{
    command::New, command::Open, command::Save, command::ScriptMarket, 0, command::Find, 0,
    command::Run, command::Stop};

struct TooltipEntry {
    int id;
    std::string_view text;
};

constexpr std::array<TooltipEntry, 7> Tooltips{{
    {command::New, "New"},
    {command::Open, "Open"},
    {command::Save, "Save"},
    {command::ScriptMarket, "Script Market"},
    {command::Find, "Find"},
    {command::Run, "Run"},
    {command::Stop, "Stop"},
}};

}  // namespace

std::span<const MenuSpec> MenuBarMenus() { return BarMenus; }
std::span<const MenuSpec> DemoMenus() { return DemoPopups; }
std::span<const int> ToolbarButtons() { return ToolbarOrder; }

std::optional<std::string_view> ToolbarTooltip(int id) {
    // A linear search of seven entries; an id with no entry, such as 0 in ToolbarOrder, gives
    // nothing.
    auto found = std::find_if(Tooltips.begin(), Tooltips.end(), [id](const TooltipEntry& e) { return e.id == id; });
    if (found == Tooltips.end()) {
        return std::nullopt;
    }
    return found->text;
}

// A range test: any id from VisitWebsite to GetSourceCode counts as a help command, so help
// commands must keep contiguous ids.
bool IsHelpCommand(int id) { return id >= command::VisitWebsite && id <= command::GetSourceCode; }
bool IsDemoCommand(int id) { return id >= command::FirstDemo && id <= command::LastDemo; }

// A file with a path may be saved even when unmodified; an untitled, unmodified file may not; and
// nothing may be saved during a run.
bool IsSaveAvailable(bool running, bool hasPath, bool modified) { return !running && (hasPath || modified); }

// Checked in this order: help commands stay enabled during a run, Stop is enabled only during one,
// Save follows saveAvailable, and every other command is disabled while running. With running
// true, for example, Run is off while Stop and Visit Website are on.
bool IsCommandEnabled(int id, bool running, bool saveAvailable) {
    if (IsHelpCommand(id)) {
        return true;
    }
    if (id == command::Stop) {
        return running;
    }
    if (id == command::Save) {
        return saveAvailable;
    }
    return !running;
}

QString WindowCaption(const QString& displayName, bool modified) {
    QString caption = QStringLiteral("Nerl Script Runner - ");
    // An empty name reads as "Untitled", so a modified new file gives "Nerl Script Runner -
    // Untitled *".
    caption += displayName.isEmpty() ? QStringLiteral("Untitled") : displayName;
    if (modified) {
        caption += QStringLiteral(" *");
    }
    return caption;
}
