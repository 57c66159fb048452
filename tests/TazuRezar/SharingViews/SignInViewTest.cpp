// How the sign-in screen looks on both methods, and that its code leads to the verification
// page (PNG under <build>/screenshots/Sharing).

#include "SharingViews/SignInView.h"

#include "TazuRezar/Imaging/ImagingTestSupport.h"
#include "TazuRezar/Sharing/SignInTestSupport.h"
#include "support/Screenshot.h"

namespace {

TEST_F(SignInTest, ScreenshotsOfBothMethods)
{
    SignInView view(screen.get());
    view.resize(1360, 900);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return login->phase() == NuvoDeviceSignIn::Phase::waiting; }));
    EXPECT_FALSE(Screenshot::save(&view, QStringLiteral("Sharing/sign-in-qr")).isEmpty());
    // The code on the screen leads to the verification page with the user code filled in.
    EXPECT_EQ(imagingtest::decodeQR(Screenshot::grab(&view)),
              std::vector<std::string>{login->pairing()->verification_uri_complete.toString().toStdString()});
    screen->setUseQR(false);
    screen->setEmail(QStringLiteral("demo@tazu.vn"));
    screen->toggleKeyboard();
    EXPECT_FALSE(Screenshot::save(&view, QStringLiteral("Sharing/sign-in-email-keyboard")).isEmpty());
    screen->toggleKeyboard();
    EXPECT_FALSE(Screenshot::save(&view, QStringLiteral("Sharing/sign-in-email")).isEmpty());
}

} // namespace
