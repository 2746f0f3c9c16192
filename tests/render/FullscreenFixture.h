#pragma once

// A GPU test with a full-screen pass harness on its device (FullscreenHarness.h), made after the device and gone
// before it.

#include "FullscreenHarness.h"
#include "GpuFixture.h"

#include <memory>

namespace Vornek::Testing
{
    class FullscreenFixture : public GpuFixture
    {
    protected:
        void SetUp() override
        {
            GpuFixture::SetUp();
            harness = std::make_unique<FullscreenHarness>(device);
        }

        void TearDown() override
        {
            harness.reset();
            GpuFixture::TearDown();
        }

        std::unique_ptr<FullscreenHarness> harness;
    };
}
