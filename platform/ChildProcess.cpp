/*
 * Starts child programs with posix_spawn and talks to them over pipes. StartChildProgram is for a
 * child that keeps running: it returns the id and three non-blocking pipe ends, which
 * ReadWaitingBytes, WriteWithoutBlocking and WaitForPipes work on until ReapIfEnded collects the
 * exit code or KillChild ends the child. RunChild does it all in one call and can capture the
 * output, wait, or leave the child running. The pipes made here close on exec, so a child keeps
 * only the ends placed on its standard streams.
 */
#include "platform/ChildProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Vornek::Platform
{
    namespace
    {
        // A write to a pipe whose reader has gone must fail with EPIPE, not end the program.
        void IgnoreBrokenPipes()
        {
            static std::once_flag once;
            std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
        }

        void AppendBackslashes(std::string& text, std::size_t count)
        {
            text.append(count, '\\');
        }

        bool IsBlank(char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r';
        }

        // Moves a descriptor to 3 or above (keeping close-on-exec), so that placing it on 0, 1 or 2 in the child
        // is always a real duplication.
        bool KeepAboveStandardStreams(int& fd)
        {
            if (fd > 2)
                return true;
            // If the program runs with stdin closed, a pipe end can come out as 0; dup2 of 0 onto
            // 0 would leave close-on-exec set and the child would lose the stream.
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::close(fd);
            fd = moved;
            return moved >= 0;
        }

        // The two ends of a pipe, -1 when not open. No destructor closes them: the owner calls
        // Close or passes the ends on.
        struct Pipe
        {
            int read = -1;
            int write = -1;

            bool Open()
            {
                int ends[2];
                if (pipe2(ends, O_CLOEXEC) != 0)
                    return false;
                read = ends[0];
                write = ends[1];
                return KeepAboveStandardStreams(read) && KeepAboveStandardStreams(write);
            }

            void Close()
            {
                ClosePipe(read);
                ClosePipe(write);
                read = write = -1;
            }
        };

        // Affects the given end only; the child's end of the same pipe stays blocking, as ordinary
        // programs expect.
        bool MakeNonBlocking(int fd)
        {
            const int flags = fcntl(fd, F_GETFL);
            return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
        }

        int ExitCodeOf(int status)
        {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            // Death by signal follows the shell's habit: SIGKILL (9) gives 137.
            if (WIFSIGNALED(status))
                return 128 + WTERMSIG(status);
            return -1;
        }

        // The child starts with default signal handling and no blocked signals, whatever the parent set.
        bool PrepareAttributes(posix_spawnattr_t& attributes)
        {
            if (posix_spawnattr_init(&attributes) != 0)
                return false;
            sigset_t none;
            sigemptyset(&none);
            sigset_t defaults;
            sigemptyset(&defaults);
            // An ignored signal stays ignored across exec, so SIGPIPE, which IgnoreBrokenPipes
            // turns off in the parent, has to be reset for the child.
            sigaddset(&defaults, SIGPIPE);
            posix_spawnattr_setsigmask(&attributes, &none);
            posix_spawnattr_setsigdefault(&attributes, &defaults);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
            return true;
        }

        int Spawn(const std::string& program, const std::vector<std::string>& arguments, const Pipe& in,
                  const Pipe& out, const Pipe& err)
        {
            posix_spawn_file_actions_t actions;
            if (posix_spawn_file_actions_init(&actions) != 0)
                return -1;
            // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive the exec while the
            // pipe ends they came from close.
            posix_spawn_file_actions_adddup2(&actions, in.read, 0);
            posix_spawn_file_actions_adddup2(&actions, out.write, 1);
            posix_spawn_file_actions_adddup2(&actions, err.write, 2);
            posix_spawnattr_t attributes;
            if (!PrepareAttributes(attributes))
            {
                posix_spawn_file_actions_destroy(&actions);
                return -1;
            }

            // The pointers borrow the callers' strings, which must stay unchanged until
            // posix_spawn returns.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);

            pid_t id = 0;
            const int failure = posix_spawn(&id, program.c_str(), &actions, &attributes, argv.data(), environ);
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
            return failure == 0 ? id : -1;
        }
    }

    // Quotes group blanks without ending the argument, so a"b c"d is the single argument ab cd. An
    // unclosed quote runs to the end of the line, and a bare pair of quotes gives an empty
    // argument.
    std::vector<std::string> SplitCommandLine(const std::string& line)
    {
        std::vector<std::string> arguments;
        std::size_t i = 0;
        while (true)
        {
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            if (i >= line.size())
                return arguments;
            std::string argument;
            bool quoted = false;
            while (i < line.size() && (quoted || !IsBlank(line[i])))
            {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == '\\')
                {
                    ++backslashes;
                    ++i;
                }
                // Backslashes not followed by a quote are plain text, so C:\dir keeps its one.
                // After copying them the loop tests again, since the next character may be the
                // blank that ends the argument.
                if (i >= line.size() || line[i] != '"')
                {
                    AppendBackslashes(argument, backslashes);
                    if (backslashes == 0)
                        argument.push_back(line[i++]);
                    continue;
                }
                // Before a quote each pair gives one backslash, and an odd one left over makes the
                // quote literal: two give one backslash and switch quoting, three give one
                // backslash and a quote. Inside quotes, a doubled quote gives one and quoting goes
                // on.
                AppendBackslashes(argument, backslashes / 2);
                if (backslashes % 2 == 1)
                    argument.push_back('"');
                else if (quoted && i + 1 < line.size() && line[i + 1] == '"')
                {
                    argument.push_back('"');
                    ++i;
                }
                else
                    quoted = !quoted;
                ++i;
            }
            arguments.push_back(std::move(argument));
        }
    }

    std::optional<ChildProgram> StartChildProgram(const std::string& program, const std::vector<std::string>& arguments)
    {
        IgnoreBrokenPipes();
        std::array<Pipe, 3> pipes;
        Pipe& in = pipes[0];
        Pipe& out = pipes[1];
        Pipe& err = pipes[2];
        bool ready = true;
        // After a failure the remaining pipes are not opened and stay at -1, which Close passes
        // over.
        for (Pipe& pipe : pipes)
            ready = ready && pipe.Open();
        ready = ready && MakeNonBlocking(in.write) && MakeNonBlocking(out.read) && MakeNonBlocking(err.read);
        const int id = ready ? Spawn(program, arguments, in, out, err) : -1;
        if (id <= 0)
        {
            for (Pipe& pipe : pipes)
                pipe.Close();
            return std::nullopt;
        }
        // The child's ends now live in the child only.
        ClosePipe(in.read);
        // A write end kept open here would stop out.read and err.read from ever reporting the end
        // of the output.
        ClosePipe(out.write);
        ClosePipe(err.write);
        // The caller now owns the three ends and the child, which has to be collected with
        // ReapIfEnded or KillChild.
        return ChildProgram{id, in.write, out.read, err.read};
    }

    uint64_t ReadWaitingBytes(int pipe, std::vector<char>& into, bool& ended)
    {
        ended = false;
        uint64_t total = 0;
        char block[65536];
        // A child that writes without pause cannot hold the caller here: one call takes at most this much.
        constexpr uint64_t limit = uint64_t(4) << 20;
        while (total < limit)
        {
            const ssize_t got = ::read(pipe, block, sizeof block);
            if (got > 0)
            {
                into.insert(into.end(), block, block + got);
                total += static_cast<uint64_t>(got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // A read of 0 means that all write ends are closed. EAGAIN means only that nothing is
            // waiting now; other errors count as the end.
            ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            return total;
        }
        return total;
    }

    int64_t WriteWithoutBlocking(int pipe, const void* data, uint64_t size)
    {
        while (true)
        {
            // May write only part: the result is the count taken, 0 when the pipe is full, and -1
            // when the reader has gone or writing fails otherwise.
            const ssize_t put = ::write(pipe, data, size);
            if (put >= 0)
                return put;
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }

    // Returns when a pipe is ready or the time is up, without saying which. Closed pipes may be
    // passed as -1; with none left this is a plain sleep. A negative time waits without limit.
    void WaitForPipes(int writable, const std::vector<int>& readable, int milliseconds)
    {
        std::vector<pollfd> watched;
        if (writable >= 0)
            watched.push_back({writable, POLLOUT, 0});
        for (const int fd : readable)
        {
            if (fd >= 0)
                watched.push_back({fd, POLLIN, 0});
        }
        ::poll(watched.data(), watched.size(), milliseconds);
    }

    void ClosePipe(int pipe)
    {
        if (pipe >= 0)
            ::close(pipe);
    }

    // Empty while the child runs. Once a code comes back the system may reuse the id, so it must
    // not be passed here or to KillChild again.
    std::optional<int> ReapIfEnded(int id)
    {
        int status = 0;
        while (true)
        {
            const pid_t reaped = ::waitpid(id, &status, WNOHANG);
            if (reaped == id)
                return ExitCodeOf(status);
            if (reaped == 0)
                return std::nullopt;
            if (errno != EINTR)
                return -1; // not a child of ours any more: its code cannot be known
        }
    }

    void KillChild(int id)
    {
        ::kill(id, SIGKILL);
        // Collects the killed child, which would otherwise stay behind as a zombie.
        int status = 0;
        while (::waitpid(id, &status, 0) < 0 && errno == EINTR)
        {
        }
    }

    namespace
    {
        class SpawnActions
        {
        public:
            SpawnActions() { posix_spawn_file_actions_init(&actions); }
            ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
            SpawnActions(const SpawnActions&) = delete;
            SpawnActions& operator=(const SpawnActions&) = delete;
            posix_spawn_file_actions_t* get() { return &actions; }

        private:
            posix_spawn_file_actions_t actions;
        };

        int WaitForExit(pid_t child)
        {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0)
                if (errno != EINTR)
                    return -1;
            return ExitCodeOf(status);
        }

        // Needs a blocking descriptor, as EAGAIN would end the reading early. The end comes when
        // the last write end closes, including copies held by the child's own children.
        void ReadToEnd(int fd, std::string& output)
        {
            char block[4096];
            while (true)
            {
                const ssize_t got = ::read(fd, block, sizeof block);
                if (got > 0)
                    output.append(block, static_cast<std::size_t>(got));
                else if (got == 0 || errno != EINTR)
                    return;
            }
        }
    }

    ChildResult RunChild(const std::vector<std::string>& arguments, const ChildOptions& options)
    {
        ChildResult result;
        if (arguments.empty() || arguments.front().empty())
            return result;
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        SpawnActions actions;
        Pipe output;
        if (options.captureOutput)
        {
            if (!output.Open())
                return result;
            // Only stdout is captured; stderr stays the parent's. Capturing takes precedence over
            // outputDescriptor.
            posix_spawn_file_actions_adddup2(actions.get(), output.write, 1);
        }
        else if (options.outputDescriptor >= 0)
            posix_spawn_file_actions_adddup2(actions.get(), options.outputDescriptor, 1);
        if (options.noInput)
            posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
        // Applied in the child before the exec, so a relative program path with a slash is looked
        // up from this folder.
        if (!options.workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(actions.get(), options.workingFolder.c_str());
        posix_spawnattr_t attributes;
        if (!PrepareAttributes(attributes))
        {
            output.Close();
            return result;
        }

        pid_t id = 0;
        // A bare name such as tool is searched for in PATH; ./tool is not.
        const bool searchPath = arguments.front().find('/') == std::string::npos;
        const int failure = searchPath ? posix_spawnp(&id, argv[0], actions.get(), &attributes, argv.data(), environ)
                                       : posix_spawn(&id, argv[0], actions.get(), &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        // Kept open, this end would make ReadToEnd wait for ever. The -1 stops the later Close
        // from closing a number that may by then belong to something else.
        ClosePipe(output.write);
        output.write = -1;
        if (failure != 0)
        {
            output.Close();
            return result;
        }
        result.started = true;
        if (options.captureOutput)
        {
            // Reading comes before waiting: a child with more output than the pipe holds blocks
            // until it is read and would never exit.
            ReadToEnd(output.read, result.output);
            output.Close();
        }
        // Capturing implies waiting. Otherwise a detached thread collects the child so that no
        // zombie stays, and exitCode keeps its initial value.
        if (options.wait || options.captureOutput)
            result.exitCode = WaitForExit(id);
        else
            std::thread([id] { WaitForExit(id); }).detach();
        return result;
    }
}
