#include "platform/file_dialog.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <gdk/gdkx.h>
#include <gio/gsettingsbackend.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvel {
namespace {

// A local static is built on first use, so a runner can be installed even during static
// initialisation.
FileDialogRunner& runnerSlot()
{
    static FileDialogRunner runner;
    return runner;
}

// Whether something listens on the unix socket at `name` (abstract: in the abstract namespace).
bool socketListens(const std::string& name, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (name.empty() || name.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const auto length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // A full backlog (EAGAIN) is a bus that is there but busy.
    const bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
                         errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listens;
}

// An address value with its %XX escapes undone.
std::string unescaped(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string hex(value.substr(i + 1, 2));
            char* end = nullptr;
            const long byte = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out += char(byte);
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Whether prepareDialogEnvironment set GSETTINGS_BACKEND itself. Written once while the program
// has one thread, read afterwards.
bool g_memoryBackendAdded = false;

// Before the toolkit starts: the backend the environment chose (memory, when there is no session
// bus) becomes the process's for good.
void chooseSettingsBackend()
{
    g_object_unref(g_settings_backend_get_default());
}

// A dialog the toolkit maps takes the keyboard itself. A window manager would hand it over; without
// one (a bare X session, a kiosk, a test display) the keyboard stays with the window that had it,
// the program's own, which the dialog blocks: typed keys would go nowhere and the dialog would
// wait for ever for an answer typed into it. The toolkit's own request at show time comes before
// the window is mapped and is refused, so the request is made again once it is. The overwrite
// question of a save dialog is a dialog too.
gboolean focusMappedDialog(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count > 0) {
        GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (object && GTK_IS_DIALOG(object)) {
            if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(object)))
                gdk_window_focus(window, GDK_CURRENT_TIME);
        }
    }
    return TRUE; // stays for the next dialog
}

// The window that holds the keyboard before a dialog, to have it back after. A window manager
// hands the focus back when the dialog goes; without one a dialog closed with the mouse (or after
// its own error message) leaves it on the root window, and the program, which reads no input
// while it does not hold the focus, would ignore every key and click until something gave it
// back.
struct KeptFocus {
    Display* display = nullptr;
    Window window = None;
};

void quietToolkitLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

KeptFocus keepFocus()
{
    KeptFocus kept;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return kept;
    kept.display = GDK_DISPLAY_XDISPLAY(display);
    int revert = 0;
    XGetInputFocus(kept.display, &kept.window, &revert);
    return kept;
}

void restoreFocus(const KeptFocus& kept)
{
    if (!kept.display || kept.window == None || kept.window == PointerRoot)
        return;
    Window now = None;
    int revert = 0;
    XGetInputFocus(kept.display, &now, &revert);
    if (now != None && now != PointerRoot && now != DefaultRootWindow(kept.display))
        return; // the window manager gave it to someone
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(kept.display, kept.window, &attributes) &&
        attributes.map_state == IsViewable)
        XSetInputFocus(kept.display, kept.window, RevertToParent, CurrentTime);
    XFlush(kept.display);
}

// Lets GTK finish what the dialog left behind (unmapping, portal replies) before the program's
// own window takes the input again.
void drainGtk()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

std::optional<std::string> runGtkDialog(const FileDialogOptions& o)
{
    // GTK would set the process locale from the environment, and with it the decimal separator
    // every number conversion of the program uses.
    static const bool ready = [] {
        gtk_disable_setlocale();
        chooseSettingsBackend();
        if (gtk_init_check(nullptr, nullptr) == FALSE)
            return false;
        g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0,
                                   focusMappedDialog, nullptr, nullptr);
        // The toolkit's own complaints about its internals (its location completion asserts on
        // a model it has not built yet when a path is typed fast) are not the program's
        // messages: standard error keeps to those.
        for (const char* domain : {"Gtk", "Gdk", "GLib-GObject"})
            g_log_set_handler(
                domain,
                GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                quietToolkitLog, nullptr);
        return true;
    }();
    if (!ready)
        return std::nullopt;
    const KeptFocus kept = keepFocus();
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        o.title.c_str(), nullptr,
        o.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        o.save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    if (!o.patterns.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, o.description.c_str());
        for (const std::string& p : o.patterns)
            gtk_file_filter_add_pattern(filter, caseInsensitivePattern(p).c_str());
        gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the reference
    }
    if (!o.startFolder.empty())
        gtk_file_chooser_set_current_folder(chooser, o.startFolder.c_str());
    if (o.save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!o.fileName.empty())
            gtk_file_chooser_set_current_name(chooser, o.fileName.c_str());
    }
    std::optional<std::string> result;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            result = name;
            g_free(name);
        }
    }
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
    g_object_unref(native);
    drainGtk();
    restoreFocus(kept);
    return result;
}

} // namespace

std::string caseInsensitivePattern(const std::string& pattern)
{
    std::string out;
    for (char c : pattern) {
        // isalpha and its kin are undefined for negative values, which a plain char holds for
        // bytes above 127 where char is signed.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

void prepareDialogEnvironment()
{
    if (std::getenv("GSETTINGS_BACKEND") ||
        sessionBusReachable(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                            std::getenv("XDG_RUNTIME_DIR")))
        return;
    setenv("GSETTINGS_BACKEND", "memory", 1);
    g_memoryBackendAdded = true;
}

bool addedToEnvironment(std::string_view entry)
{
    return g_memoryBackendAdded && entry.substr(0, 18) == "GSETTINGS_BACKEND=";
}

bool sessionBusReachable(const char* address, const char* runtimeDir)
{
    const std::string_view all = address ? address : "";
    if (all.empty())
        return runtimeDir && *runtimeDir && socketListens(std::string(runtimeDir) + "/bus", false);
    // Entries "transport:key=value,key=value" separated by ';', tried in turn.
    for (size_t start = 0; start <= all.size();) {
        const size_t end = std::min(all.find(';', start), all.size());
        const std::string_view entry = all.substr(start, end - start);
        start = end + 1;
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (entry.substr(0, colon) != "unix")
            return true;
        for (size_t at = colon + 1; at < entry.size();) {
            const size_t comma = std::min(entry.find(',', at), entry.size());
            const std::string_view pair = entry.substr(at, comma - at);
            at = comma + 1;
            const size_t equals = pair.find('=');
            if (equals == std::string_view::npos)
                continue;
            const std::string_view key = pair.substr(0, equals);
            if ((key == "path" || key == "abstract") &&
                socketListens(unescaped(pair.substr(equals + 1)), key == "abstract"))
                return true;
        }
    }
    return false;
}

void setFileDialogRunner(FileDialogRunner runner)
{
    runnerSlot() = std::move(runner);
}

std::optional<std::string> runFileDialog(const FileDialogOptions& options)
{
    if (runnerSlot())
        return runnerSlot()(options);
    return runGtkDialog(options);
}

} // namespace quorvel
