// CPU time of the toolkit's share of one frame: 200 widgets and an open popup updated from a
// moving mouse and batched for drawing (the GPU's part, flush, is not measured).
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/draw_batch.h"
#include "gui/list_box.h"
#include "gui/popup.h"
#include "gui/resources.h"
#include "gui/slider.h"
#include "gui/text_input.h"
#include "gui/theme.h"
#include "gui/ui_input.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

namespace {

using namespace quorvel;

// The build lays the fonts out in <build>/themes; the program is <build>/bench/bench_gui.
bool loadFonts()
{
    // Resolves the running program's own path, so the fonts are found from whatever directory it
    // is started in. The link exists on Linux; read_symlink throws if it cannot be read.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::string themes = (exe.parent_path().parent_path() / "themes").string() + "/";
    UiResources& r = uiResources();
    return r.interfaceFont.loadFromFile(themes + "roboto.ttf") &&
           r.iconFont.loadFromFile(themes + "materialicons.ttf");
}

// The widgets live in deques because growing one at the end never moves its elements: references
// from emplace_back stay valid and the widget types need not be movable.
struct Screen {
    std::deque<Button> buttons;
    std::deque<Slider> sliders;
    std::deque<CheckBox> checks;
    std::deque<ListBox> lists;
    std::deque<TextInput> fields;
    Popup popup;
    SliderValueMenu sliderMenu;
    DrawBatch batch;
    UiInput input;

    Screen()
    {
        // Ten columns, six rows: button 37 lands at x = 10 + 7 * 120 = 850, y = 10 + 3 * 40 = 130.
        for (int i = 0; i < 60; ++i)
            buttons.emplace_back(10 + (i % 10) * 120, 10 + (i / 10) * 40, -1, 4,
                                 "Button " + std::to_string(i));
        for (int i = 0; i < 60; ++i)
            sliders.emplace_back(10 + (i % 6) * 210, 260 + (i / 6) * 22, 99, 0, i, 200, i % 3,
                                 "Slider");
        for (int i = 0; i < 40; ++i)
            checks.emplace_back(10 + (i % 8) * 150, 490 + (i / 8) * 30,
                                "Check " + std::to_string(i));
        for (int i = 0; i < 20; ++i) {
            ListBox& l =
                lists.emplace_back(10 + (i % 10) * 130, 640 + (i / 10) * 60, 3, 120, 4, i % 2 == 0);
            for (int k = 0; k < 20; ++k)
                l.addItem("Instrument " + std::to_string(k));
        }
        for (int i = 0; i < 20; ++i) {
            TextInput& f =
                fields.emplace_back(10 + (i % 5) * 250, 720 + (i / 5) * 10, 20, false, 1, -1, "");
            f.setText("Field " + std::to_string(i));
        }
        // The input keeps the address of a member of this same object, so a copied or moved Screen
        // would still point at the old one's menu.
        input.sliderMenu = &sliderMenu;
        // A confirmation of three buttons, as the program's are built.
        const PopupKind question{0};
        popup.describe(question, {"Confirmation", 450, 150});
        // The lambda captures nothing and reaches the popup through its parameter, so it holds no
        // pointer into Screen.
        popup.setBuilder(question, [](Popup& p) {
            p.addText(10, 10, "You have unsaved changes");
            p.addButton(p.width() - 160, p.height() - 50, "Quit without saving");
            p.addButton(30, p.height() - 50, "Cancel");
            p.addButton(130, p.height() - 50, "Save and quit");
        });
        popup.show(question);
    }

    void frame(int step)
    {
        // Both coordinates wrap at the screen's edges: step 200 gives x = 1400 % 1366 = 34 and y =
        // 600. The path depends on step alone, so runs are repeatable.
        const int x = (step * 7) % 1366;
        const int y = (step * 3) % 768;
        input.beginFrame();
        input.mousePixel = {x, y};
        input.setMouseFromView(input.mainView);
        for (Button& b : buttons)
            b.update(input);
        for (Slider& s : sliders)
            s.update(input);
        for (CheckBox& c : checks)
            c.update(input);
        for (ListBox& l : lists)
            l.update(input);
        for (TextInput& f : fields)
            f.update(input);
        popup.update(input);

        // Emptied at the start of a frame, not the end, so the last frame's contents are still
        // there to be counted after the loop.
        batch.reset();
        for (const Button& b : buttons)
            batch.addButton(b);
        for (const Slider& s : sliders)
            batch.addSlider(s);
        for (const CheckBox& c : checks)
            batch.addCheckBox(c);
        for (const ListBox& l : lists)
            batch.addListBox(l);
        for (const TextInput& f : fields)
            batch.addTextInput(f);
        // Keeps the count observable, so the compiler cannot discard the work behind it.
        benchmark::DoNotOptimize(batch.quadCount());
    }
};

void UiFrame200Widgets(benchmark::State& state)
{
    // Text measuring renders glyphs into font textures, which needs an OpenGL context.
    if (!std::getenv("DISPLAY")) {
        // SkipWithError only marks the run as failed; the return is what leaves the function.
        state.SkipWithError("needs an X display (DISPLAY is not set)");
        return;
    }
    if (!loadFonts()) {
        state.SkipWithError("fonts missing");
        return;
    }
    // Static because the library may call this function several times while it settles the
    // iteration count; the widgets are built once, outside the timed loop and after the checks
    // above.
    static Screen screen;
    int step = 0;
    for (auto _ : state)
        screen.frame(step++);
    state.counters["quads"] = static_cast<double>(screen.batch.quadCount());
    state.counters["texts"] = static_cast<double>(screen.batch.textCount());
}
BENCHMARK(UiFrame200Widgets)->Unit(benchmark::kMicrosecond);

} // namespace
