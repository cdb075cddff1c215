/*
 * Asks the user for a file to open or save, either through a replaceable runner or through GTK. A
 * call goes to the installed runner if there is one; otherwise GTK is initialised on first use,
 * the options are turned into a native chooser, and the chosen name is copied out before the
 * chooser is released. Cancelling and a GTK that cannot start both come back as an empty optional.
 */
#include "platform/file_dialog.h"

#include <gtk/gtk.h>

#include <cctype>

namespace quorvel {
namespace {

// A local static is built on first use, so a runner can be installed even during static
// initialisation.
FileDialogRunner& runnerSlot()
{
    static FileDialogRunner runner;
    return runner;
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
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    if (!ready)
        return std::nullopt;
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
        // The name is null when the choice has no local path; otherwise the string is ours to
        // free.
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            result = name;
            g_free(name);
        }
    }
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
    g_object_unref(native);
    drainGtk();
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
