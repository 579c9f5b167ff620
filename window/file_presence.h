// Whether a file is there, asked on a thread of its own: on a share that has gone away a stat
// hangs, and the window must not hang with it. The answer is waited for a short while; one that
// comes later is told by a signal.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <string>

namespace quorvel {

class FilePresence : public QObject {
  Q_OBJECT

 public:
  enum class State { kThere, kMissing, kUnknown };
  Q_ENUM(State)

  explicit FilePresence(QObject* parent = nullptr);
  ~FilePresence() override;

  // Whether the file at `path` is there, waiting at most `wait` for the answer: kUnknown when
  // none has come by then (Known tells it later) or no thread could ask.
  State Ask(const std::string& path, std::chrono::milliseconds wait);

 signals:
  // The answer about `path` has come, also to an Ask that had stopped waiting for it.
  void Known(const std::string& path, FilePresence::State state);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// How long the window waits for an answer before it goes on without one.
inline constexpr std::chrono::milliseconds kPresenceWait{150};

}  // namespace quorvel
