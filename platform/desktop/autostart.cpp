#include "platform/desktop/autostart.hpp"

#include "platform/atomic_file.hpp"

#include <string_view>

namespace corvantile::platform {

namespace {

// The Exec key's quoting: an argument with a reserved character goes in double quotes, inside which the double
// quote, the backquote, the dollar sign and the backslash each take a backslash; then the string escape doubles
// every backslash, and "%" is written "%%" (a field code otherwise).
std::string exec_argument(std::string_view argument)
{
    auto constexpr Reserved = std::string_view{" \t\n\"'\\><~|&;$*?#()`"};
    auto quoted = argument.find_first_of(Reserved) != std::string_view::npos;
    auto text = std::string{quoted ? "\"" : ""};
    for (auto const c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            text += '\\';
        }
        text += c;
        if (c == '%') {
            text += '%';
        }
    }
    if (quoted) {
        text += '"';
    }
    auto escaped = std::string{};
    for (auto const c : text) {
        escaped += c == '\\' ? std::string_view{"\\\\"} : std::string_view{&c, 1};
    }
    return escaped;
}

} // namespace

std::optional<std::filesystem::path> autostart_file(KnownFolderEnvironment const& environment,
                                                    std::string const& identifier)
{
    auto const name = identifier + ".desktop";
    if (environment.xdg_config_home && std::filesystem::path{*environment.xdg_config_home}.is_absolute()) {
        return std::filesystem::path{*environment.xdg_config_home} / "autostart" / name;
    }
    if (environment.home && !environment.home->empty()) {
        return std::filesystem::path{*environment.home} / ".config" / "autostart" / name;
    }
    return std::nullopt;
}

std::string autostart_entry_text(AutostartEntry const& entry)
{
    auto text = std::string{"[Desktop Entry]\nType=Application\n"};
    text += "Name=" + entry.name + "\n";
    text += "Exec=" + exec_argument(entry.program.string()) + " " + AutostartOption + "\n";
    text += "Icon=" + entry.identifier + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

std::error_code set_autostart(std::filesystem::path const& file, AutostartEntry const& entry, bool enabled)
{
    auto error = std::error_code{};
    if (!enabled) {
        std::filesystem::remove(file, error);
        return error;
    }
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return error;
    }
    return replace_file_atomically(file, autostart_entry_text(entry));
}

} // namespace corvantile::platform
