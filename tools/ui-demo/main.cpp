// tembrix-ui-demo: shows dialog 102 filled with sample patch, device and tuning file names, so
// it can be looked at or photographed (--screenshot) without MIDI devices.
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "log/debug_log.h"
#include "platform/ui/app_icon.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_app.h"

namespace tembrix {
namespace {

const char* const kUsage =
    "usage: tembrix-ui-demo [--screenshot FILE.png] [--about-screenshot FILE.png]\n"
    "Shows the Tembrix dialog with sample contents. With --screenshot, saves the window as a PNG\n"
    "once it is on screen and exits (run under xvfb-run without a display); --about-screenshot\n"
    "also opens the About box and saves it. --version prints the version.\n";

constexpr const char* kPatches[] = {"Acoustic Grand Piano",
                                    "Bright Acoustic Piano",
                                    "Electric Grand Piano",
                                    "Honky-tonk Piano",
                                    "Electric Piano 1",
                                    "Electric Piano 2",
                                    "Harpsichord",
                                    "Clavi",
                                    "Celesta",
                                    "Glockenspiel"};

// The number is padded to four places, so 64 gives "  64 msec" and 256 gives " 256 msec". The
// longest int, eleven characters with its sign, still fits the buffer.
std::string msecText(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%4d msec", value);
    return text;
}

// The dialog with its contents made up in place of live devices. DoDataExchange binds the
// controls, OnInitDialog fills them, and when a picture was asked for a timer leads to
// saveScreenshots, which sets exitCode_ and then posts the command that ends the dialog.
class DemoDialog : public CDialog {
public:
    DemoDialog(std::string screenshot, std::string aboutShot)
        : CDialog(kIddTembrixDialog), screenshot_(std::move(screenshot)), aboutShot_(std::move(aboutShot)) {
        SetIcon(loadIcon(kIdrMainFrame));
        onCommand(32772, [this] { showAbout(); });
        onCommand(32771, [this] { OnOK(); });
        // Windows keeps the low four bits of a system command for its own use, so they are masked
        // off before comparing: 0xF063 counts as 0xF060. The test can match only while
        // kIdmAboutBox itself has those bits clear. Ids other than that go on to
        // DefaultSysCommand.
        onSysCommand([this](int id) {
            if ((id & 0xFFF0) == kIdmAboutBox)
                showAbout();
            else
                DefaultSysCommand(id);
        });
        onCommand(1001, [this] { setRelaying(true); });
        onCommand(1002, [this] { setRelaying(false); });
    }

    // The ids must be those of the dialog template, and a member has to be bound here before
    // OnInitDialog can fill it.
    void DoDataExchange(CDataExchange& dx) override {
        dx.control(1000, transitionSlider_);
        dx.control(1015, intervalSlider_);
        dx.control(1017, rebendSlider_);
        dx.control(1010, transitionEdit_);
        dx.control(1014, intervalEdit_);
        dx.control(1016, rebendEdit_);
        dx.control(1018, bendRangeEdit_);
        dx.control(1007, patches_);
        dx.control(1008, portsIn_);
        dx.control(1009, portsOut_);
        dx.control(1011, tunings_);
        dx.control(1003, eatChnPres_);
    }

    int OnInitDialog() override {
        CDialog::OnInitDialog();
        GetSystemMenu().AppendSeparator();
        GetSystemMenu().AppendItem(kIdmAboutBox, loadString(kIdsAboutBox));
        transitionSlider_.SetRange(0, 1023);
        intervalSlider_.SetRange(10, 1023);
        rebendSlider_.SetRange(0, 1023);
        transitionSlider_.SetPos(256);
        intervalSlider_.SetPos(64);
        rebendSlider_.SetPos(128);
        // These texts repeat the slider positions set above by hand. Nothing here derives one from
        // the other, so change 256, 64 and 128 in both places.
        transitionEdit_.SetWindowText(msecText(256));
        intervalEdit_.SetWindowText(msecText(64));
        rebendEdit_.SetWindowText(msecText(128));
        bendRangeEdit_.SetWindowText(" 2 semitones");
        CMenu menu;
        menu.LoadMenu(kIdrMenu);
        SetMenu(menu);
        for (const char* name : {"just5.tux", "Pythag.tux", "meantone.tux", "septimal.tux", "Werck3.tux"})
            tunings_.AddString(name);
        // The ticks are set by file name, not by position, so reordering the names above leaves
        // them on the same two files. The -1 starts the search at the top of the list.
        tunings_.SetCheck(tunings_.FindStringExact(-1, "just5.tux"), 1);
        tunings_.SetCheck(tunings_.FindStringExact(-1, "meantone.tux"), 1);
        // The position in kPatches is the number shown, from 0, in decimal and then in
        // hexadecimal: the last entry reads "  9 (09)  Glockenspiel". Inserting a name in the
        // middle renumbers those after it.
        int n = 0;
        for (const char* patch : kPatches) {
            char entry[128];
            std::snprintf(entry, sizeof entry, "%3d (%02X)  %s", n, n, patch);
            patches_.AddString(entry);
            ++n;
        }
        patches_.SetCurSel(0);
        portsIn_.AddString("Midi Through:Midi Through Port-0 14:0");
        portsIn_.AddString("Tembrix In");
        portsIn_.SetCurSel(1);
        portsOut_.AddString("MIDI Mapper");
        portsOut_.AddString("FLUID Synth (Tembrix)");
        portsOut_.AddString("Midi Through:Midi Through Port-0 14:0");
        portsOut_.SetCurSel(1);
        eatChnPres_.SetCheck(1);
        setRelaying(true);
        // The About box opens before the timer is started, so that it is up when the pictures are
        // taken.
        if (!aboutShot_.empty()) showAbout();
        // The timer can fire only once this function has returned and the event loop runs, and the
        // half second gives the windows time to be painted before they are grabbed. Without a
        // picture to save no timer starts, and the dialog stays until it is closed.
        if (!screenshot_.empty() || !aboutShot_.empty()) QTimer::singleShot(500, [this] { saveScreenshots(); });
        return 1;
    }

private:
    // Keeps exactly one of the two buttons enabled: with on true, 1001 is off and 1002 is on.
    // Nothing is relayed here; only the look changes.
    void setRelaying(bool on) {
        EnableDlgItem(1001, !on);
        EnableDlgItem(1002, on);
    }

    // Create and ShowWindow are used, not DoModal, so OnInitDialog can go on to start its timer.
    // The box lives in about_ after this returns; opening it again replaces the earlier box.
    void showAbout() {
        about_ = std::make_unique<CDialog>(kIddAboutBox, this);
        about_->Create();
        about_->ShowWindow();
    }

    // A picture that was not asked for, or a window that does not exist, counts as success. With
    // only --screenshot given, the empty About name therefore does not turn the exit code into 1.
    static bool save(QWidget* w, const std::string& file) {
        if (file.empty() || w == nullptr) return true;
        if (w->grab().save(QString::fromStdString(file), "PNG")) return true;
        errPrintf("tembrix-ui-demo: cannot write %s\n", file.c_str());
        return false;
    }

    void saveScreenshots() {
        // The second save runs only if the first succeeded, so a main picture that cannot be
        // written also skips the About picture.
        const bool saved = save(window(), screenshot_) && save(about_ ? about_->window() : nullptr, aboutShot_);
        exitCode_ = saved ? 0 : 1;
        // Posted last, because the exit code must be in place when the dialog closes and DemoApp
        // reads it.
        PostCommand(kIdCancel);
    }

public:
    // Public so that DemoApp can read it after DoModal. It stays 0 when no picture is taken, and
    // becomes 1 when one cannot be written.
    int exitCode_ = 0;

private:
    std::string screenshot_;
    std::string aboutShot_;
    CSliderCtrl transitionSlider_, intervalSlider_, rebendSlider_;
    CEdit transitionEdit_, intervalEdit_, rebendEdit_, bendRangeEdit_;
    CComboBox patches_, portsIn_, portsOut_;
    CCheckListBox tunings_;
    CButton eatChnPres_;
    std::unique_ptr<CDialog> about_;
};

// Runs the whole dialog inside InitInstance, which returns 0 however that went; the result reaches
// ExitInstance through exitCode_.
class DemoApp : public CWinApp {
public:
    DemoApp(std::string screenshot, std::string aboutShot)
        : screenshot_(std::move(screenshot)), aboutShot_(std::move(aboutShot)) {}
    int InitInstance() override {
        Enable3dControls();
        DemoDialog dialog(screenshot_, aboutShot_);
        setMainWindow(&dialog);
        dialog.DoModal();
        // The dialog is a local, so the application must drop its pointer, and the exit code must
        // be copied, before this function ends.
        setMainWindow(nullptr);
        exitCode_ = dialog.exitCode_;
        return 0;
    }
    int ExitInstance() override { return exitCode_; }

private:
    std::string screenshot_;
    std::string aboutShot_;
    int exitCode_ = 0;
};

}  // namespace
}  // namespace tembrix

int main(int argc, char** argv) {
    std::string screenshot;
    std::string aboutShot;
    // Arguments are taken from left to right. --help and --version end the program at once, even
    // with an unknown argument after them, and of a repeated option the last file name counts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(tembrix::kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tembrix-ui-demo %s\n", TEMBRIX_VERSION);
            return 0;
        }
        // The next argument is taken as the file name whatever it looks like, so "--screenshot
        // --help" names a file "--help". As the last argument, with no name after it, the option
        // falls through to the error below and exit code 2.
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--about-screenshot") == 0 && i + 1 < argc) {
            aboutShot = argv[++i];
            continue;
        }
        tembrix::errPrintf("tembrix-ui-demo: unknown argument %s\n%s", argv[i], tembrix::kUsage);
        return 2;
    }
    tembrix::DemoApp app(screenshot, aboutShot);
    return app.run(argc, argv);
}
