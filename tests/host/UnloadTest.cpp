// A host that unloads the library without ExitVexaCast, or while a thread of the module is still
// running after it: the library stays mapped while any thread of the module lives, as its code is
// still to run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

#include "VexaCast.h"
#include "support/HangingDevice.h"
#include "support/Media.h"

namespace {

template <class F>
F Symbol(void* library, const char* name)
{
    return reinterpret_cast<F>(dlsym(library, name));
}

bool Loaded()
{
    void* library = dlopen(VEXACAST_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) {
        dlclose(library);
    }
    return library != nullptr;
}

// The exports a host of these cases calls, from one handle on the library.
struct Module {
    explicit Module(void* handle) : library(handle)
    {
        createWindow = Symbol<VcWindow (*)(VcWindowProc, void*)>(library, "VcCreateHostWindow");
        run = Symbol<int (*)(unsigned, int*)>(library, "VcRunMessages");
        init = Symbol<int (*)(VcWindow, int, int, const char*, const char*)>(library, "InitVexaCast");
        exit = Symbol<void (*)()>(library, "ExitVexaCast");
        setUrl = Symbol<int (*)(const char*)>(library, "SetCastURL");
        start = Symbol<void (*)()>(library, "StartCast");
        isPlay = Symbol<int (*)()>(library, "IsPlay");
    }
    bool ok() const { return library && createWindow && run && init && exit && setUrl && start && isPlay; }

    void* library;
    VcWindow (*createWindow)(VcWindowProc, void*);
    int (*run)(unsigned, int*);
    int (*init)(VcWindow, int, int, const char*, const char*);
    void (*exit)();
    int (*setUrl)(const char*);
    void (*start)();
    int (*isPlay)();
};

VcLParam CountEnds(VcWindow, unsigned message, VcWParam wParam, VcLParam lParam, void* user)
{
    if (message == MSG_HOST_NOTIFY && wParam == MSG_STATE && lParam == STATE_ENDED) {
        ++*static_cast<int*>(user);
    }
    return 0;
}

}  // namespace

TEST(Unload, WhilePlayingLeavesTheModulePlayingToTheEnd)
{
    media::TempDir dir;
    media::WriteWav16(dir.File("a.wav"), 44100, 2, media::Signal(44100, 2, 1.0));
    media::UseVirtualOutput("", 1.0);
    Module first(dlopen(VEXACAST_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(first.ok()) << dlerror();
    int ends = 0;
    VcWindow window = first.createWindow(CountEnds, &ends);
    ASSERT_EQ(first.init(window, 0, 0, "", ""), 1);
    first.setUrl(dir.File("a.wav").c_str());
    first.start();
    for (int i = 0; i < 500 && first.isPlay() == 0; ++i) {
        first.run(20, nullptr);
    }
    ASSERT_EQ(first.isPlay(), 1);
    EXPECT_EQ(dlclose(first.library), 0);
    EXPECT_TRUE(Loaded()) << "the library was unmapped under the module's threads";

    // The module plays on to the end, as the host's window is told.
    Module again(dlopen(VEXACAST_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD));
    ASSERT_TRUE(again.ok());
    for (int i = 0; i < 1500 && ends == 0; ++i) {
        again.run(20, nullptr);
    }
    EXPECT_EQ(ends, 1);
    again.exit();
    EXPECT_EQ(dlclose(again.library), 0);
}

// The engine is held in a sound device that hangs; ExitVexaCast returns without it, the host's
// thread ends, and the library is unloaded from another. Released later, the engine runs on in
// code that must still be there.
TEST(Unload, AfterAnExitThatLeftTheEngineRunningKeepsItsCode)
{
    media::TempDir dir;
    ASSERT_TRUE(media::WriteWav16(dir.File("held.wav"), 44100, 2, media::Signal(44100, 2, 0.5)));
    HangingDevice device(dir);
    ASSERT_TRUE(device.ok());
    void* library = dlopen(VEXACAST_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    bool started = false;
    std::thread host([&] {
        Module module(library);
        if (!module.ok()) {
            return;
        }
        VcWindow window = module.createWindow(
            [](VcWindow, unsigned, VcWParam, VcLParam, void*) -> VcLParam { return 0; }, nullptr);
        started = module.init(window, 0, 0, "", "") == 1;
        module.setUrl(dir.File("held.wav").c_str());
        module.start();
        module.exit();
    });
    host.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_TRUE(Loaded()) << "the library was unmapped under the engine";
    EXPECT_TRUE(device.ReleaseAndWaitForClose(20000)) << "the engine was not held in the device";
}
