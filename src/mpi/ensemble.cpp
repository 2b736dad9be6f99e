// The MPI run of an ensemble. Rank 0 holds the counter of members not yet handed out: its own
// threads take chunks from it directly, and a dispenser thread answers the requests of the other
// ranks, whose threads ask one at a time. Chunks shrink as the members run out (guided
// hand-out), so few requests are needed and the last members still spread over every thread.
// At the end every rank sends its results to rank 0 as raw bytes.
#include <erk8/mpi/ensemble.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "wire.hpp"

namespace erk8::mpi::detail {

namespace {

using erk8::detail::Deliver;
using erk8::detail::NextMember;
using erk8::detail::ProgressReporter;
using erk8::detail::SolveMembers;

constexpr int ROOT = 0;
constexpr int REQUEST = 1;  // a rank asks for a chunk and reports members it finished
constexpr int REPORT = 2;   // a rank that got its last chunk reports members it finished
constexpr int CHUNK = 3;    // rank 0 answers with a chunk [begin, end); empty: no more
constexpr int RESULTS = 4;  // a rank's serialised results, in pieces
constexpr std::size_t PIECE = std::size_t{1} << 30;  // largest bytes in one message

struct Chunk {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool empty() const { return begin == end; }
};

// The members not yet handed out.
class Counter {
 public:
  Counter(std::size_t count, std::uint64_t workers) : count_(count), workers_(workers) {}

  Chunk take() {
    std::lock_guard lock(mutex_);
    const std::uint64_t left = count_ - next_;
    const std::uint64_t size = std::min(left, std::max<std::uint64_t>(1, left / (2 * workers_)));
    const Chunk chunk{next_, next_ + size};
    next_ = chunk.end;
    return chunk;
  }

 private:
  std::uint64_t count_;
  std::uint64_t workers_;
  std::uint64_t next_ = 0;
  std::mutex mutex_;
};

// A duplicate of the caller's communicator, so no message of the run meets one of the caller's:
// one for the hand-out, one for the results, which can arrive while rank 0 still hands out.
class PrivateComm {
 public:
  explicit PrivateComm(MPI_Comm comm) { MPI_Comm_dup(comm, &comm_); }
  ~PrivateComm() { MPI_Comm_free(&comm_); }
  PrivateComm(const PrivateComm&) = delete;
  PrivateComm& operator=(const PrivateComm&) = delete;
  operator MPI_Comm() const { return comm_; }

 private:
  MPI_Comm comm_;
};

// Where the threads of a rank get their chunks; finished is the count of members the thread
// solved since its last call.
class Source {
 public:
  virtual ~Source() = default;
  virtual Chunk next(std::uint64_t finished) = 0;
};

// Rank 0's threads take from the counter.
class LocalSource : public Source {
 public:
  LocalSource(Counter& counter, ProgressReporter& progress)
      : counter_(counter), progress_(progress) {}
  Chunk next(std::uint64_t finished) override {
    if (finished > 0) progress_.finished(finished);
    return counter_.take();
  }

 private:
  Counter& counter_;
  ProgressReporter& progress_;
};

// The other ranks' threads ask rank 0, one thread at a time.
class RemoteSource : public Source {
 public:
  explicit RemoteSource(MPI_Comm comm) : comm_(comm) {}
  Chunk next(std::uint64_t finished) override {
    std::lock_guard lock(mutex_);
    if (done_) {
      if (finished > 0) MPI_Send(&finished, 1, MPI_UINT64_T, ROOT, REPORT, comm_);
      return {};
    }
    MPI_Send(&finished, 1, MPI_UINT64_T, ROOT, REQUEST, comm_);
    std::uint64_t range[2];
    MPI_Recv(range, 2, MPI_UINT64_T, ROOT, CHUNK, comm_, MPI_STATUS_IGNORE);
    const Chunk chunk{range[0], range[1]};
    done_ = chunk.empty();
    return chunk;
  }

 private:
  MPI_Comm comm_;
  std::mutex mutex_;
  bool done_ = false;
};

// Rank 0's answers to the other ranks until each has had its last chunk and reported every
// member it was given. It polls with short sleeps, so it takes no core from the workers.
void dispense(MPI_Comm comm, int ranks, Counter& counter, ProgressReporter& progress) {
  int finished_ranks = 0;
  std::uint64_t outstanding = 0;  // members handed out and not yet reported
  while (finished_ranks < ranks - 1 || outstanding > 0) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, comm, &arrived, &status);
    if (!arrived) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    std::uint64_t finished = 0;
    MPI_Recv(&finished, 1, MPI_UINT64_T, status.MPI_SOURCE, status.MPI_TAG, comm,
             MPI_STATUS_IGNORE);
    outstanding -= finished;
    if (finished > 0) progress.finished(finished);
    if (status.MPI_TAG != REQUEST) continue;
    const Chunk chunk = counter.take();
    outstanding += chunk.end - chunk.begin;
    if (chunk.empty()) ++finished_ranks;
    const std::uint64_t range[2] = {chunk.begin, chunk.end};
    MPI_Send(range, 2, MPI_UINT64_T, status.MPI_SOURCE, CHUNK, comm);
  }
}

// Solves chunks from source on the rank's threads; the results in no particular order. A thread
// reports the members it finished when it asks for its next chunk, and once more at its end.
std::vector<MemberResult> solve_chunks(unsigned workers, Source& source,
                                       const SolveMembers& solve_members) {
  std::vector<MemberResult> solved;
  std::mutex mutex;
  erk8::detail::run_on_threads(workers, [&] {
    std::vector<MemberResult> mine;
    std::uint64_t unreported = 0;
    Chunk chunk;
    const NextMember next = [&]() -> std::optional<std::size_t> {
      if (chunk.empty()) {
        chunk = source.next(unreported);
        unreported = 0;
        if (chunk.empty()) return std::nullopt;
      }
      return chunk.begin++;
    };
    const Deliver deliver = [&](MemberResult&& m) {
      mine.push_back(std::move(m));
      ++unreported;
    };
    solve_members(next, deliver);
    if (unreported > 0) source.next(unreported);
    std::lock_guard lock(mutex);
    std::move(mine.begin(), mine.end(), std::back_inserter(solved));
  });
  return solved;
}

void send_results(MPI_Comm comm, const std::vector<MemberResult>& solved) {
  std::vector<char> bytes;
  serialise(solved, bytes);
  const std::uint64_t size = bytes.size();
  MPI_Send(&size, 1, MPI_UINT64_T, ROOT, RESULTS, comm);
  for (std::size_t at = 0; at < bytes.size(); at += PIECE) {
    const int piece = static_cast<int>(std::min(PIECE, bytes.size() - at));
    MPI_Send(bytes.data() + at, piece, MPI_BYTE, ROOT, RESULTS, comm);
  }
}

std::vector<MemberResult> receive_results(MPI_Comm comm, int rank) {
  std::uint64_t size = 0;
  MPI_Recv(&size, 1, MPI_UINT64_T, rank, RESULTS, comm, MPI_STATUS_IGNORE);
  std::vector<char> bytes(size);
  for (std::size_t at = 0; at < bytes.size(); at += PIECE) {
    const int piece = static_cast<int>(std::min<std::size_t>(PIECE, bytes.size() - at));
    MPI_Recv(bytes.data() + at, piece, MPI_BYTE, rank, RESULTS, comm, MPI_STATUS_IGNORE);
  }
  return deserialise(bytes);
}

// Places results by index; every member must come exactly once.
void place(std::vector<MemberResult>&& results, std::vector<MemberResult>& members,
           std::vector<bool>& placed) {
  for (MemberResult& m : results) {
    if (m.index >= members.size() || placed[m.index]) {
      throw std::runtime_error("erk8::mpi: result of member " + std::to_string(m.index) +
                               " out of place");
    }
    placed[m.index] = true;
    members[m.index] = std::move(m);
  }
}

// The ranks' counts must agree; all ranks throw together when they do not.
void check_counts(MPI_Comm comm, std::size_t count) {
  const long long mine[2] = {static_cast<long long>(count), -static_cast<long long>(count)};
  long long extremes[2];
  MPI_Allreduce(mine, extremes, 2, MPI_LONG_LONG, MPI_MAX, comm);
  if (extremes[0] != -extremes[1]) {
    throw std::invalid_argument("erk8::mpi::ensemble: the ranks pass different member counts (" +
                                std::to_string(-extremes[1]) + " to " +
                                std::to_string(extremes[0]) + ")");
  }
}

}  // namespace

EnsembleResult run_ensemble(MPI_Comm caller, std::size_t count,
                            const SolveMembers& solve_members, const EnsembleOptions& options) {
  int initialised = 0;
  MPI_Initialized(&initialised);
  if (!initialised) throw std::runtime_error("erk8::mpi::ensemble: MPI is not initialised");
  int ranks = 1;
  MPI_Comm_size(caller, &ranks);
  if (ranks > 1) {
    int support = MPI_THREAD_SINGLE;
    MPI_Query_thread(&support);
    if (support < MPI_THREAD_SERIALIZED) {
      throw std::runtime_error(
          "erk8::mpi::ensemble: MPI must be initialised with MPI_Init_thread and at least "
          "MPI_THREAD_SERIALIZED");
    }
  }
  const PrivateComm comm(caller);
  const PrivateComm results(caller);
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  check_counts(comm, count);
  const unsigned workers = erk8::detail::worker_count(options.threads, count);
  std::uint64_t all_workers = 0;
  const std::uint64_t my_workers = workers;
  MPI_Allreduce(&my_workers, &all_workers, 1, MPI_UINT64_T, MPI_SUM, comm);

  if (rank != ROOT) {
    RemoteSource source(comm);
    send_results(results, solve_chunks(workers, source, solve_members));
    return {};
  }
  Counter counter(count, all_workers);
  ProgressReporter progress(options.progress, count);
  LocalSource source(counter, progress);
  std::vector<MemberResult> own;
  {
    std::jthread dispenser;
    if (ranks > 1) dispenser = std::jthread([&] { dispense(comm, ranks, counter, progress); });
    own = solve_chunks(workers, source, solve_members);
  }
  std::vector<MemberResult> members(count);
  std::vector<bool> placed(count, false);
  place(std::move(own), members, placed);
  for (int r = 1; r < ranks; ++r) place(receive_results(results, r), members, placed);
  if (std::find(placed.begin(), placed.end(), false) != placed.end()) {
    throw std::runtime_error("erk8::mpi: results of some members are missing");
  }
  progress.rethrow();
  return erk8::detail::assemble(std::move(members));
}

}  // namespace erk8::mpi::detail
