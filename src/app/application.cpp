// Sections: run; the frame; input handling (menus, top bar, instrument list); drawing; frame
// pacing; shutdown.
#include "app/application.h"

#include "app/app_context.h"
#include "app/window_size.h"
#include "gui/theme.h"

#include <SFML/Window/VideoMode.hpp>

#include <iostream>
#include <thread>

namespace quorvel {

// The context starts with the defaults of its members, so the window, engine, commands and panels
// are still null here; run() must get through startUp() before frame() may dereference them.
Application::Application() : m_app(std::make_unique<AppContext>()) {}

// Defined in this source, where app_context.h makes AppContext a complete type: the unique_ptr
// needs that to delete it.
Application::~Application() = default;

int Application::run(const std::string& songPath)
{
    // A failed start returns 1 without shutDown(), so no settings are written back on that path.
    if (!startUp(songPath))
        return 1;
    while (m_app->window && m_app->window->isOpen()) {
        frame();
        waitForNextFrame();
    }
    shutDown();
    return 0;
}

// --- The frame ------------------------------------------------------------------------------

void Application::frame()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    app.frameCpu.frameBegins();
    // Taken once and handed to every pacer call of this frame, so input, drawing and the next
    // frame's time are all reckoned from the same moment.
    const FramePacer::Clock::time_point start = FramePacer::Clock::now();
    // While an export renders, nothing may play into the engine or replace its song.
    app.midiThisFrame = !app.exports->busy() && app.sound.pollMidi(*app.engine, *this);
    // The events collected here can close the window, hence the check right after: nothing below
    // may draw to or pace a closed window.
    collectInput();
    if (!app.window->isOpen())
        return;
    app.windowVisible = app.platform.windowVisible();

    // inputHold counts frames in which input is ignored. Set to 2, it drops to 1 and then 0 in two
    // skipped frames, and the third frame handles input again. It counts down without the focus
    // too.
    if (!app.windowFocused || app.inputHold > 0) {
        if (app.inputHold > 0)
            --app.inputHold;
    } else {
        handleInput();
    }
    // Also without the focus: the export's end is announced by a beep exactly then.
    app.exports->poll();
    // A minimised or covered window is not drawn, nor a resting one that nothing changed.
    const bool changed = app.windowVisible && frameChanged();
    // Narrower than `changed`: playback, moving meters, popup timers and a running export keep
    // frames coming but are not reported as input.
    if (app.eventsThisFrame > 0 || app.midiThisFrame || in.leftHeld || app.inputHold > 0)
        app.pacer.inputSeen(start);
    // The retained frame draws only what differs from its record, so once the window system has
    // lost part of the picture the record must be dropped, or the unchanged parts would stay
    // unpainted. An exposed window is also drawn without asking the pacer.
    const bool exposed = app.platform.takeExposed();
    if (exposed)
        app.retained.invalidate();
    // A focused text field's caret is drawn each time it shows or hides, and the loop comes back
    // for the next time: the caret blinks on a resting loop without waking it to full rate.
    const bool caretBlinked = app.windowVisible && in.caretBlinked;
    if (app.windowVisible && (exposed || app.pacer.shouldDraw(start, changed || caretBlinked))) {
        draw();
        app.pacer.drawn(start);
    }
    app.clock.measure();

    // The cursor is set only when the wish differs from the one shown, so resting frames make no
    // call to the window system.
    if (in.requestedCursor != app.shownCursor) {
        app.window->setMouseCursor(*app.cursors[int(in.requestedCursor)]);
        app.shownCursor = in.requestedCursor;
    }
    app.frameCpu.frameEnds(app.topBar->currentTab());
    // `changed` is passed without the caret's blink, which would otherwise count as activity on
    // every blink. The time to the next blink goes in separately; with the window hidden it is the
    // longest duration, so no blink asks for a frame.
    app.pacer.frameDone(start, changed,
                        app.windowVisible ? untilCaretBlink(in) : FramePacer::Duration::max());
}

// --- Input handling -------------------------------------------------------------------------

void Application::handleInput()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;

    if (ContextMenu* menu = in.openMenu) {
        menu->update(in);
        menu->closeOnPressOutside(in);
    }
    // The slider menu is asked only when the recent menu reports that it ran nothing.
    if (!app.recentMenu->runChosen(in))
        app.sliderValueMenu->menu.runChosen(in);

    // A passing notice lets input through to the screen; any other open popup, or a running
    // export, blocks it. The top bar goes first because a click on it clears leftPressed, so the
    // screen below does not act on the same press.
    if ((!app.popup->isOpen() || app.popup->isPassingNotice()) && !app.exports->busy()) {
        topBarHoverMenus();
        topBarClicks();
        // Checked again because the top bar's commands have just run. The current screen is also
        // read only now, so after a switch the new screen is the one updated.
        if (app.inputHold == 0 && app.window->isOpen()) {
            app.screens.current->update();
            instrumentListStep();
            // instrumentListStep() can leave the mouse in main view coordinates, while the sliders
            // lie in the right view.
            in.setMouse(in.mouseRight);
            app.sidePanel->updateSliders(in, app.screens.current == app.screens.pattern.get());
        }
    }
    app.popupAnimating = app.popups->step(in);
    showWaitingNotice();
}

void Application::topBarHoverMenus()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    // Stays null on screens without an edit menu, which the top bar learns through editorHasMenu.
    ContextMenu* editorMenu = nullptr;
    if (app.screens.current == app.screens.pattern.get())
        editorMenu = app.screens.pattern->editMenu();
    else if (app.screens.current == app.screens.instrument.get())
        editorMenu = app.screens.instrument->editMenu();

    HoverMenuState state;
    state.hovered = app.topBar->hoveredButton(in.mouseX, in.mouseY);
    state.recentMenuOpen = in.openMenu == app.recentMenu.get();
    // Only the recent menu and the current editor's menu count as hover menus; a context menu
    // opened another way, such as the instrument list's, leaves this false.
    state.hoverMenuOpen = state.recentMenuOpen || (editorMenu && in.openMenu == editorMenu);
    state.mouseOverOpenMenu = in.openMenu && in.openMenu->update(in);
    state.leftPressed = in.leftPressed;
    state.editorHasMenu = editorMenu != nullptr;
    switch (app.topBar->hoverMenus(state, in.frameTime)) {
    case HoverMenuAction::OpenRecent:
        // An empty recent list opens nothing.
        if (app.recentMenu->itemCount() > 0)
            app.recentMenu->openAt(in, TopBar::menuX(kButtonOpen), TopBar::kMenuY);
        break;
    case HoverMenuAction::OpenEditorMenu:
        if (editorMenu)
            editorMenu->openAt(in, TopBar::menuX(kButtonEditorMenu), TopBar::kMenuY);
        break;
    case HoverMenuAction::CloseMenu:
        if (in.openMenu)
            in.openMenu->close(in);
        break;
    case HoverMenuAction::None:
        break;
    }
}

void Application::topBarClicks()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    const int button = app.topBar->clickedButton(in.mouseX, in.mouseY, in.leftPressed);
    if (button < 0)
        return;
    // Uses up the press, so the screen, list and sliders updated later in this frame do not see
    // it.
    in.leftPressed = false;
    // The new song button is the one button that leaves an open menu as it is.
    if (button != kButtonNewSong && in.openMenu)
        in.openMenu->close(in);
    Commands& commands = *app.commands;
    switch (topBarCommand(button)) {
    case TopBarCommand::NewSong:
        commands.newSongRequest();
        break;
    case TopBarCommand::Open:
        commands.openRequest();
        break;
    case TopBarCommand::Save:
        commands.saveCommand();
        break;
    case TopBarCommand::SaveAs:
        commands.saveAsCommand();
        break;
    case TopBarCommand::SongStart:
        commands.goToSongStart();
        break;
    case TopBarCommand::PatternStart:
        app.screens.pattern->goToPatternStart();
        break;
    case TopBarCommand::PlayPause:
        commands.togglePlayback();
        break;
    case TopBarCommand::Stop:
        commands.stopPlayback();
        break;
    case TopBarCommand::MidiExport:
        app.popup->show(PopupKind::MidiExport);
        break;
    case TopBarCommand::AudioExport:
        app.popup->show(PopupKind::AudioExport);
        break;
    case TopBarCommand::About:
        app.popup->show(PopupKind::About);
        break;
    case TopBarCommand::Screen:
        // All screen tabs share one command, so the button's own number tells which screen to
        // show.
        switchScreen(button);
        break;
    case TopBarCommand::None:
        break;
    }
}

void Application::instrumentListStep()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    ListBox& list = app.sidePanel->instruments;
    ContextMenu& menu = app.screens.instrument->instrumentMenu();

    // With the mouse over an open menu the list is left alone, so a press on a menu item does not
    // also select the instrument beneath it.
    if (!(in.openMenu && in.openMenu->update(in))) {
        in.setMouse(in.mouseRight);
        // Comparing the selection before and after the update makes the screens follow only a real
        // change, not every frame.
        const int before = list.current();
        list.update(in);
        if (list.current() != before) {
            app.screens.instrument->activate();
            if (app.screens.current == app.screens.pianoroll.get())
                app.screens.pianoroll->showInstrument(list.current());
        }
        // The list is hit-tested in right view coordinates, but menus are drawn in the main view,
        // so the menu opens at the main view's mouse position.
        if (in.rightPressed && list.isMouseOver(in) && !app.popup->isOpen())
            menu.openAt(in, int(in.mouseMain.x), int(in.mouseMain.y));
        // The pattern screen is activated again only when moveInstrument() accepts the move.
        if (const auto& drop = list.drop();
            drop && app.screens.instrument->moveInstrument(drop->from, drop->to)) {
            if (app.screens.current == app.screens.pattern.get())
                app.screens.pattern->activate();
        }
        in.setMouse(in.mouseMain);
    }

    // Runs even when the list was skipped, since the mouse is over the menu just when an item is
    // chosen.
    menu.runChosen(in);
}

// --- Drawing --------------------------------------------------------------------------------

void Application::draw()
{
    AppContext& app = *m_app;
    sf::RenderWindow& window = *app.window;
    DrawBatch& batch = app.batch;
    window.setView(app.mainView);
    if (app.partialShow)
        app.retained.begin(window.getSize(), theme()[Colour::background]);
    else
        window.clear(theme()[Colour::background]);
    app.screens.current->draw();

    // Top bar: the atlas quads, then the underline of the current tab above them.
    window.setView(app.mainView);
    batch.reset();
    const sf::Color hover = theme()[Colour::menuitemhover];
    for (int q = 0; q < kTopBarQuadCount; ++q) {
        const TopBarQuad& quad = kTopBarQuads[q];
        // The first quad stretches a 32 pixel wide atlas region over its whole width; the others
        // take a region as wide as themselves.
        const int regionWidth = q == 0 ? 32 : quad.width;
        batch.addPicture(sf::IntRect(app.topBar->atlasX(q), app.topBar->atlasY(q), regionWidth, 32),
                         float(quad.x), 0, float(quad.width), float(kTopBarHeight),
                         app.topBar->tinted(q) ? hover : sf::Color::White);
    }
    batch.flush(window);
    batch.reset();
    if (const Rect lit = app.topBar->hoverHighlight(); lit.w > 0) {
        sf::Color wash = hover;
        // An alpha of 80 out of 255 lets the button show through at about two thirds, with a solid
        // 3 pixel bar along the bottom edge: for y 0 and height 32 it starts at 29.
        wash.a = 80;
        batch.addQuad(lit.x, lit.y, lit.w, lit.h, wash);
        batch.addQuad(lit.x, lit.y + lit.h - 3, lit.w, 3, hover);
    }
    const Rect line = app.topBar->underline();
    batch.addQuad(line.x, line.y, line.w, line.h, theme()[Colour::menuitemselect]);
    batch.flush(window);

    // Side panel in the right view.
    window.setView(app.rightView);
    SidePanel& panel = *app.sidePanel;
    panel.refreshTimeText(*app.engine, app.sound.songSeconds(*app.engine));
    int peaks[2];
    // Take, step and put back belong together in this order: what the two entries hold after
    // stepMeters() is what the sound bridge gets back.
    app.sound.takePeaks(peaks[0], peaks[1]);
    panel.stepMeters(peaks[0], peaks[1], app.input.frameTime);
    app.sound.putPeaks(peaks[0], peaks[1]);
    batch.reset();
    const bool patternEditor = app.screens.current == app.screens.pattern.get();
    panel.drawControls(batch, app.H);
    if (app.screens.current == app.screens.instrument.get())
        app.screens.instrument->drawListButtons(batch);
    panel.drawInfo(batch, patternEditor);
    batch.flush(window);
    // The moving parts go into a batch of their own, flushed after the controls and texts so that
    // they lie above them.
    batch.reset();
    panel.drawMoving(batch);
    batch.flush(window);
    if (patternEditor)
        app.screens.pattern->drawSidePanelPart();

    window.setView(app.mainView);
    panel.markSounding(*app.engine);
    if (app.popup->isOpen())
        app.popup->draw(window, batch);
    // Drawn last, so an open menu lies above the popup as well.
    if (app.input.openMenu)
        app.input.openMenu->draw(window, batch);
    if (!app.partialShow) {
        window.display();
        return;
    }
    const std::vector<sf::IntRect>& areas = app.retained.finish(window);
    // After a resize the whole window is shown at once instead of by areas.
    if (app.retained.resized()) {
        window.display();
        return;
    }
    const int height = int(window.getSize().y);
    // When nothing differs from the last frame the list can be empty, and no area is shown.
    for (const sf::IntRect& area : areas)
        app.platform.showArea(area.left, area.top, area.width, area.height, height);
    app.platform.flushShown();
}

// --- Frame pacing ---------------------------------------------------------------------------

// Whether the frame saw input or anything that moves by itself: the loop then keeps the display's
// rate, else it falls to the idle rate.
bool Application::frameChanged() const
{
    const AppContext& app = *m_app;
    const UiInput& in = app.input;
    // popupAnimating keeps its last value while handleInput() is skipped, so it counts only
    // together with an open popup.
    const bool popupTimer =
        app.popup->isOpen() && (app.popup->autoClose() > 0 || app.popupAnimating);
    return app.eventsThisFrame > 0 || app.midiThisFrame || in.leftHeld || app.inputHold > 0 ||
           app.engine->playing.load() != 0 || app.sidePanel->metersMoving() || popupTimer ||
           app.exports->busy();
}

// Sleeps away the rest of the frame. While the loop rests the wait looks for input every few
// milliseconds and ends as soon as there is some.
void Application::waitForNextFrame()
{
    AppContext& app = *m_app;
    FramePacer& pacer = app.pacer;
    using Clock = FramePacer::Clock;
    for (Clock::time_point now = Clock::now(); now < pacer.nextFrame(); now = Clock::now()) {
        // At full rate one sleep lasts to the next frame; input arriving meanwhile is picked up
        // there.
        if (!pacer.resting(now)) {
            std::this_thread::sleep_until(pacer.nextFrame());
            return;
        }
        // The shorter of the two, so the last step does not overshoot: with 2 ms left and a longer
        // poll step it sleeps 2 ms.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(FramePacer::kPollStep, pacer.nextFrame() - now));
        if (app.window->isOpen() && inputWaiting()) {
            pacer.wake(Clock::now());
            return;
        }
    }
}

// --- Shutdown -------------------------------------------------------------------------------

void Application::shutDown()
{
    AppContext& app = *m_app;
    // The export ends before the sound bridge is shut down.
    if (app.exports)
        app.exports->shutDown();
    app.sound.shutDown();
    // What the run cost and whether the sound kept up, for whoever watches the program's output.
    app.frameCpu.write(std::cout);
    std::cout << "audio underflows " << app.sound.outputUnderflows() << std::endl;

    // The settings the widgets and the window hold go back into the model, then to the file.
    Settings& s = app.settings;
    const sf::Vector2u size = app.input.windowSize; // the window is closed by now
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    s.windowWidth = int(size.x);
    s.windowHeight = int(size.y);
    // Worked out from the last window size against the desktop's, as the closed window can no
    // longer be asked.
    s.windowMaximized =
        windowCountsAsMaximized(int(size.x), int(size.y), int(desktop.width), int(desktop.height));
    s.defaultNoteVolume = app.sidePanel->volume.value();
    s.editingStep = app.sidePanel->editingStep.value();
    s.patternZoom = double(app.screens.pattern->zoom());
    s.lastSongFolder = app.commands->lastFolder();
    // Without a data folder there is nowhere to write, and the settings of this run are dropped.
    if (!app.dataDir.empty())
        saveSettings(app.files, s, app.dataDir, std::cerr);
}

} // namespace quorvel
