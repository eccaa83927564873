// A host that unloads the library while it plays, without ExitVexaCast: the unload shuts the
// module down and returns.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "VexaCast.h"
#include "support/Media.h"

namespace {

template <class F>
F Symbol(void* library, const char* name)
{
    return reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

TEST(Unload, WhilePlayingRunsTheShutdownAndReturns)
{
    media::TempDir dir;
    media::WriteWav16(dir.File("a.wav"), 44100, 2, media::Signal(44100, 2, 5.0));
    media::UseVirtualOutput("", 1.0);
    void* library = dlopen(VEXACAST_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto createWindow = Symbol<VcWindow (*)(VcWindowProc, void*)>(library, "VcCreateHostWindow");
    auto run = Symbol<int (*)(unsigned, int*)>(library, "VcRunMessages");
    auto init = Symbol<int (*)(VcWindow, int, int, const char*, const char*)>(library, "InitVexaCast");
    auto setUrl = Symbol<int (*)(const char*)>(library, "SetCastURL");
    auto start = Symbol<void (*)()>(library, "StartCast");
    auto isPlay = Symbol<int (*)()>(library, "IsPlay");
    ASSERT_TRUE(createWindow && run && init && setUrl && start && isPlay);

    VcWindow window = createWindow([](VcWindow, unsigned, VcWParam, VcLParam, void*) -> VcLParam { return 0; },
                                   nullptr);
    ASSERT_EQ(init(window, 0, 0, "", ""), 1);
    setUrl(dir.File("a.wav").c_str());
    start();
    for (int i = 0; i < 50 && isPlay() == 0; ++i) {
        run(20, nullptr);
    }
    EXPECT_EQ(isPlay(), 1);
    EXPECT_EQ(dlclose(library), 0);
}
