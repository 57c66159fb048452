#pragma once
// The sign-in screen's controller on the local gateway: a store, its account and a device
// sign-in on virtual time.

#include "Sharing/NuvoAccount.h"
#include "Sharing/SignInController.h"

#include "CloudTestSupport.h"

using namespace CloudTest;

struct SignInTest : CloudFixture {
    Async::VirtualTime time;
    std::unique_ptr<NuvoAccount> account;
    NuvoDeviceSignIn *login = nullptr;
    std::unique_ptr<SignInController> screen;

    void SetUp() override
    {
        CloudFixture::SetUp();
        makeStore();
        account = std::make_unique<NuvoAccount>(store.get());
        login = new NuvoDeviceSignIn(gateway.baseURL(), account->client(), false, time, time);
        screen = std::make_unique<SignInController>(account.get(), login);
        login->setParent(screen.get());
    }
    void TearDown() override
    {
        screen.reset();
        time.settle();
        account.reset();
        CloudFixture::TearDown();
    }
};
