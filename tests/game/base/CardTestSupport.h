#pragma once
// The fixture of the card views' tests: the control fixture (headless display, fake clock, real
// modules) with the generated skin's common and frame packages loaded and a recording "MainGame". Cards
// are made as TableCard<T>, which answers a fixed table rectangle and chair count.

#include <string>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAnimation.h"
#include "tests/support/ControlTestSupport.h"

namespace cardtest {

template <class Base>
class TableCard : public Base {
public:
    void GetTableRect(host::RECT* out) override { *out = rect; }
    int GetChairCount() override { return chairs; }
    host::RECT rect{10, 20, 1010, 720};
    int chairs = 4;
};

class CardFixture : public lmtest::ControlFixture {
public:
    CardFixture()
    {
        loaded = resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/common.zvr");
        loaded += resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/frame.zvr");
        mainGame = MakeOwner();
        mainGame->SetName("MainGame");
    }
    template <class T>
    TableCard<T>* MakeCard(int tableWidth = 1000)
    {
        auto* card = Add(new TableCard<T>);
        card->rect.right = card->rect.left + tableWidth;
        card->ChooseCardSizes();
        return card;
    }
    // Whether the picture shows frame of the named picture.
    bool Shows(CLmAnimation* picture, const std::string& name, int frame = 0)
    {
        LmFrameInfo shown{};
        picture->GetFrameInfo(&shown);
        const LmFrameInfo want = Frame(name, frame);
        return want.image != nullptr && shown.image == want.image && shown.frame == frame;
    }

    int loaded = 0;
    lmtest::EventRecorder* mainGame = nullptr;
};

}  // namespace cardtest
