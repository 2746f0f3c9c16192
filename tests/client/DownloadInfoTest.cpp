/*
 * Downloads uploads from the test service and checks how each job ends. A test starts a job, waits
 * on its thread and only then reads the final success flag and looks at the target path. Two tests
 * first make the service slow, so that the job is still running when it is asked about or
 * cancelled.
 */
#include "ClientFixture.h"

#include "client/DownloadInfo.h"

#include <filesystem>
#include <fstream>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    class Downloads : public Testing::ClientFixture
    {
    protected:
        std::string Upload(const std::string& name) const
        {
            return service->Origin() + "/community/uploads/" + name;
        }
    };
}

TEST_F(Downloads, FinishedDownloadHoldsTheWholeFile)
{
    const std::string target = temp.Path("mod-501.zip");
    const auto job = StartDownload(WString(Upload("mod-501.zip")), WString(target));
    job->thread->Wait();
    EXPECT_TRUE(job->GetSuccess());
    EXPECT_FLOAT_EQ(job->GetProgress(), 1.0f);
    std::ifstream file(target, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    // A zip archive with entries begins with these four bytes, so an error page saved under the
    // archive's name would fail here.
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
}

TEST_F(Downloads, SuccessIsFalseWhileTheWorkerRuns)
{
    service->Misbehave("/community/uploads/mod-502.zip", DevService::Misbehaviour::Slow);
    const auto job = StartDownload(WString(Upload("mod-502.zip")), WString(temp.Path("mod-502.zip")));
    EXPECT_FALSE(job->GetSuccess());
    // Ends the slow transfer early and waits, so that the worker does not outlive the test.
    job->Cancel();
    job->thread->Wait();
}

TEST_F(Downloads, CancelledDownloadLeavesNoFile)
{
    service->Misbehave("/community/uploads/mod-503.zip", DevService::Misbehaviour::Slow);
    const std::string target = temp.Path("mod-503.zip");
    const auto job = StartDownload(WString(Upload("mod-503.zip")), WString(target));
    job->Cancel();
    job->thread->Wait();
    EXPECT_FALSE(job->GetSuccess());
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(Downloads, FailedDownloadsAreFailures)
{
    for (const DevService::Misbehaviour how : {DevService::Misbehaviour::ServerError, DevService::Misbehaviour::Truncated})
    {
        service->Misbehave("/community/uploads/mod-501.zip", how);
        const std::string target = temp.Path("failed.zip");
        const auto job = StartDownload(WString(Upload("mod-501.zip")), WString(target));
        job->thread->Wait();
        EXPECT_FALSE(job->GetSuccess()) << Testing::MisbehaviourName(how);
        EXPECT_FALSE(std::filesystem::exists(target)) << Testing::MisbehaviourName(how);
    }
    // No misbehaviour is set for this name: the failure has to come from the service not having
    // the upload.
    const auto missing = StartDownload(WString(Upload("no-such.zip")), WString(temp.Path("missing.zip")));
    missing->thread->Wait();
    EXPECT_FALSE(missing->GetSuccess());
}
