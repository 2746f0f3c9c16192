#include "render/RenderShaderModule.h"

#include "io/Buffer.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    void RenderShaderModule::SetData(std::shared_ptr<Buffer> code, int stage)
    {
        this->code = std::move(code);
        this->stage = stage;
        const int size = this->code ? int(this->code->GetSize()) : 0;
        ReportTwinCall(this, "RenderShaderModule::SetData", TwinArguments(size, stage));
    }

    void RenderShaderModule::SetPath(const WString& path)
    {
        this->path = path;
        ReportTwinCall(this, "RenderShaderModule::SetPath", path.ToUtf8String());
    }

    bool RenderShaderModule::HasCode() const
    {
        return code && code->GetSize() > 0;
    }
}
