/*
 * Plays a story one response per process, with all state kept in a session directory between
 * calls. RunSession picks the command by the first argument. Start compiles the story, plays to
 * the first moment and saves the document with the settings that shaped the player. Step and show
 * load that record and rebuild the player by replaying the saved responses; step then applies one
 * more and saves it. The replay depends on the same document, start, seed, attributes and response
 * order, so these must be stored exactly as they were used.
 */
#include <sys/stat.h>

#include <memory>
#include <string>

#include "banner.h"
#include "commands.h"
#include "flags.h"
#include "json/reader.h"
#include "json/writer.h"
#include "load_compiled.h"
#include "moment_json.h"
#include "options.h"
#include "player/bundle.h"
#include "player/player.h"
#include "player/replay.h"
#include "record/directory_lock.h"
#include "record/file_io.h"
#include "record/session_file.h"
#include "source/load.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/visible_text.h"
#include "terminal/io.h"
#include "terminal/render.h"

namespace talewick {
namespace {

using support::Cat;
using support::Fail;
using support::Status;

constexpr std::string_view kSessionDirHelp = "session directory (required)";
constexpr std::string_view kFormatHelp = "output format: text or json";

struct StartOptions {
  std::string session_dir;
  StoryOptions story;
  std::vector<std::string> episodes;
  OutputFormat format = OutputFormat::kText;
};

// Appends the episode objects of one compiled document to an open array:
// the object itself, the elements of an array, or those of "episodes".
void appendEpisodes(json::Writer& writer, const json::Value& root) {
  // A root that is itself an array is used as it stands. For example {"episodes": [a, b]} and [a,
  // b] both append a and b, while an object without an "episodes" array is appended whole as one
  // episode.
  json::Value list = root;
  if (root.IsObject()) {
    if (auto episodes = root.Find("episodes"); episodes && episodes->IsArray()) {
      list = *episodes;
    } else {
      writer.Write(root);
      return;
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) writer.Write(list[i]);
}

// The document a session keeps: the story as loaded when it is one address;
// with --episode, every document's episodes in one array, once they are
// known to merge into one bundle.
support::Result<std::string> loadSessionDocument(const std::string& address,
                                                 const StartOptions& options, Streams streams) {
  const StoryOptions& story = options.story;
  const source::LoadContext context{&streams.in, source::kFetchTimeLimit};
  // The primary address comes first and the --episode values follow in the order given; the merge
  // check and the written array both keep this order.
  std::vector<std::string> addresses = {address};
  addresses.insert(addresses.end(), options.episodes.begin(), options.episodes.end());
  std::vector<std::string> documents;
  std::vector<player::Bundle> bundles;
  for (const std::string& each : addresses) {
    auto compiled = LoadCompiled(context, each, story.assets, story.compiler_binary, streams.err);
    if (!compiled) return Fail(compiled.error());
    // Each document is decoded as soon as it is compiled, so a bad one ends the load before the
    // next address is fetched.
    auto bundle = player::DecodeBundle(*compiled);
    if (!bundle) return Fail(bundle.error());
    documents.push_back(std::move(*compiled));
    bundles.push_back(std::move(*bundle));
  }
  // A single document is kept byte for byte, without a pass through the JSON writer.
  if (documents.size() == 1) return std::move(documents.front());

  // The pointers are taken only now that `bundles` has stopped growing; a push_back could move its
  // elements and leave earlier pointers dangling.
  std::vector<const player::Bundle*> parts;
  for (const player::Bundle& bundle : bundles) parts.push_back(&bundle);
  // Only the verdict of the merge is used. The array below is built from the parts' own documents,
  // and sessionStart decodes it again.
  if (auto merged = player::MergeBundles(parts); !merged) return Fail(merged.error());
  json::Writer writer;
  writer.BeginArray();
  for (const player::Bundle& bundle : bundles) {
    for (const json::DocumentPtr& document : bundle.Documents) {
      appendEpisodes(writer, document->Root());
    }
  }
  writer.EndArray();
  return writer.Take();
}

// What a session command shows for the moment now waiting.
void showMoment(Streams streams, OutputFormat format, const MomentReply& reply) {
  switch (format) {
    case OutputFormat::kText: {
      terminal::StreamTextWriter writer(streams.out);
      // Text output shows the moment alone, without the reply's accepted flag or reason, so a
      // refusal in text format has to be printed by the caller.
      terminal::RenderTurn(writer, *reply.Moment);
      break;
    }
    case OutputFormat::kJSON:
      streams.out << MomentReplyJSON(reply);
      break;
  }
  streams.out.flush();
}

// The directory lock of a step. A directory without a session record is
// reported as such, and gets no lock file.
support::Result<record::DirectoryLock> lockForStep(const std::string& dir) {
  struct stat info {};
  // When stat fails, loadSession is called for its error message. If it succeeds after all, for
  // instance because the record has just appeared, the step goes on to take the lock.
  if (::stat(record::sessionPath(dir).c_str(), &info) != 0) {
    if (auto loaded = record::loadSession(dir); !loaded) return Fail(loaded.error());
  }
  return record::DirectoryLock::Acquire(dir);
}

// Everything that can go wrong with the story is tried before the directory is touched: compiling,
// decoding, creating the player and reaching the first moment. A start that fails in any of these
// creates no session directory.
Status sessionStart(Arguments arguments, Streams streams) {
  StartOptions options;
  FlagSet flags("session start", streams.err);
  flags.StringVar(&options.session_dir, "session-dir", "", std::string(kSessionDirHelp));
  DeclareStoryFlags(flags, options.story, StoryCommand::kSessionStart);
  flags.Var(AddressListFlag(&options.episodes), "episode",
            "additional episode path or URL; repeatable");
  flags.Var(FormatFlag(&options.format), "format", std::string(kFormatHelp));
  const StoryOptions& story = options.story;
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  if (options.session_dir.empty()) return Fail("--session-dir is required");
  if (flags.Args().size() != 1) {
    return Fail("usage: talewick-eval session start --session-dir <dir> [flags] <path-or-url>");
  }
  const std::string& address = flags.Args().front();

  auto compiled = loadSessionDocument(address, options, streams);
  if (!compiled) return Fail(compiled.error());

  // Decodes the very text that will be saved, so the player made here comes from the same document
  // that later steps load.
  auto bundle = player::DecodeBundle(*compiled);
  if (!bundle) return Fail(bundle.error());
  record::SessionFile session;
  session.Version = record::kSessionVersion;
  session.Address = record::storedAddress(address);
  session.Seed = story.seed;
  session.Attributes = story.attributes;
  session.Start = story.start;
  // session.Config() is built from the record, so the seed and attributes must be set before this
  // call. Step and show build their player from the same method.
  auto player = player::NewWithConfig(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                      story.start, session.Config());
  if (!player) return Fail(player.error());
  auto first = player->Advance();
  if (!first) return Fail(first.error());
  // A story may run to its end without waiting for any response; the record then says so from the
  // start and every later step is refused.
  session.Ended = first->Kind == player::MomentKind::kEnd;

  {
    // The directory has to exist before it can be locked. The block ends the lock's life before
    // anything is printed, so slow output does not hold up another process.
    if (auto made = record::MakeDirectories(options.session_dir, record::kDirectoryMode); !made) {
      return made;
    }
    auto lock = record::DirectoryLock::Acquire(options.session_dir);
    if (!lock) return Fail(lock.error());
    if (auto saved = record::saveSession(options.session_dir, session, *compiled); !saved) {
      return saved;
    }
  }

  // The banner is plain text and would spoil the JSON output, which has to be a single object.
  if (options.format == OutputFormat::kText) {
    WriteBanner(streams.out, StoryCommand::kSessionStart, player->Account(), story.seed);
  }
  showMoment(streams, options.format, MomentReply{true, "", &*first, session.Ended});
  return {};
}

// Replays the session, applies one response, saves and only then prints. Each failure returns
// before the save, so a refused response leaves the record unchanged and the same moment can be
// answered again.
Status sessionStep(Arguments arguments, Streams streams) {
  std::string session_dir;
  OutputFormat format = OutputFormat::kText;
  FlagSet flags("session step", streams.err);
  flags.StringVar(&session_dir, "session-dir", "", std::string(kSessionDirHelp));
  flags.Var(FormatFlag(&format), "format", std::string(kFormatHelp));
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  if (session_dir.empty()) return Fail("--session-dir is required");
  if (flags.Args().size() != 1) {
    return Fail("usage: talewick-eval session step --session-dir <dir> <response>");
  }
  const std::string& response = flags.Args().front();

  // Held from reading the record to saving it, so a concurrent step waits
  // and then replays this step's response too.
  auto lock = lockForStep(session_dir);
  if (!lock) return Fail(lock.error());

  auto loaded = record::loadSession(session_dir);
  if (!loaded) return Fail(loaded.error());
  record::SessionFile& session = loaded->Session;
  // The saved flag spares a finished session the decoding and the replay.
  if (session.Ended) return Fail("session has already ended");

  auto bundle = player::DecodeBundle(loaded->Bundle);
  if (!bundle) return Fail(bundle.error());
  // Feeds the saved responses to a new player in order. The result holds both the live player and
  // the moment it now waits at.
  auto restored = player::RestoreCurrent(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                         session.Start, session.Config(), session.Responses);
  if (!restored) return Fail(restored.error());
  player::Player& player = restored->Live;
  // Checked again on the replayed player, since its state and not the saved flag decides whether a
  // response can be taken.
  if (player.Done()) return Fail("session has already ended");

  auto moment = player::RespondAndAdvance(player, response);
  if (!moment) {
    switch (format) {
      case OutputFormat::kText:
        streams.out << "! " << support::ShowTerminalControls(moment.error().message()) << "\n"
                    << std::flush;
        break;
      case OutputFormat::kJSON:
        // The moment still waits; the object says again what it takes.
        showMoment(streams, format,
                   MomentReply{false, moment.error().message(), &restored->Current, false});
        break;
    }
    // A refusal also fails the command, so a caller that reads JSON gets the object on standard
    // output and an error status as well.
    return Fail(moment.error());
  }
  // Only an accepted response is recorded; a refused one in the list would make every later replay
  // fail at that point.
  session.Responses.push_back(response);
  if (moment->Kind == player::MomentKind::kEnd) session.Ended = true;
  // Rewrites the session record alone, as the story document does not change after the start.
  // Saving comes before showing: if the save fails, the player never sees a moment that the next
  // step would not know of.
  if (auto saved = record::saveSessionFile(session_dir, session); !saved) return saved;

  showMoment(streams, format, MomentReply{true, "", &*moment, session.Ended});
  return {};
}

// Shows the moment waiting in a session again. It takes no lock, so that it
// writes nothing: every record it reads is replaced atomically.
Status sessionShow(Arguments arguments, Streams streams) {
  std::string session_dir;
  OutputFormat format = OutputFormat::kText;
  FlagSet flags("session show", streams.err);
  flags.StringVar(&session_dir, "session-dir", "", std::string(kSessionDirHelp));
  flags.Var(FormatFlag(&format), "format", std::string(kFormatHelp));
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  if (session_dir.empty()) return Fail("--session-dir is required");
  if (!flags.Args().empty()) {
    return Fail("usage: talewick-eval session show --session-dir <dir> [--format text|json]");
  }
  auto loaded = record::loadSession(session_dir);
  if (!loaded) return Fail(loaded.error());
  const record::SessionFile& session = loaded->Session;
  auto bundle = player::DecodeBundle(loaded->Bundle);
  if (!bundle) return Fail(bundle.error());
  auto restored = player::RestoreCurrent(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                         session.Start, session.Config(), session.Responses);
  if (!restored) return Fail(restored.error());
  // Taken from the replayed moment and not from the saved flag, so the output agrees with the
  // moment it shows.
  const bool done = restored->Current.Kind == player::MomentKind::kEnd;
  // No response was judged here, so the reply counts as accepted and has no reason.
  showMoment(streams, format, MomentReply{true, "", &restored->Current, done});
  return {};
}

struct SessionCommand {
  std::string_view name;
  Status (*run)(Arguments arguments, Streams streams);
};

// A new command needs its entry here and its name in the two messages of RunSession, which list
// the commands by hand.
constexpr SessionCommand kSessionCommands[] = {
    {"start", sessionStart},
    {"step", sessionStep},
    {"show", sessionShow},
};

}  // namespace

Status RunSession(Arguments arguments, Streams streams) {
  // This check must come first, as front() on an empty span is undefined.
  if (arguments.empty()) return Fail("usage: talewick-eval session <start|step|show> ...");
  for (const SessionCommand& command : kSessionCommands) {
    // Names must match exactly, letter case included. The command gets the arguments after its
    // name, possibly none; it then reports the missing --session-dir itself.
    if (arguments.front() == command.name) return command.run(arguments.subspan(1), streams);
  }
  return Fail(Cat("unknown session command ", support::Quote(arguments.front()),
                  "; use start, step or show"));
}

}  // namespace talewick
