// movie_ending_test.cpp -- a program ends, by exit, a console reset or a fatal report, while the
// movie kit's server thread waits for work or for a disc read that never comes: it never waits
// for that thread.

#include "tests/platform/movie/movie_fixture.h"
#include "tests/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MovieEnding, TheProgramNeverWaitsForTheKitsServerThread) {
  moviefix::TempDisc disc;
  moviefix::write_movie(disc.movie("m.sfd"), 64, 48, 30);
  const std::string saves = (disc.root / "saves").string();
  std::filesystem::create_directories(saves);
  const struct {
    const char* server;
    const char* ending;
    int status;
  } cases[] = {
      {"idle", "return", 0},
      {"reading", "return", 0},
      {"reading", "reset", 0},
      {"reading", "panic", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.server) + ", " + c.ending);
    // timeout ends a program that hangs with status 124.
    const ProgramRun r =
        run_program(std::string("MOVIE_SERVER=") + c.server + " MOVIE_ENDING=" + c.ending +
                        " SDL_AUDIODRIVER=dummy timeout 15 " + MOVIE_ENDING_PROGRAM,
                    "--disc " + disc.root.string() + " --save-dir " + saves);
    EXPECT_EQ(r.status, c.status) << r.err;
  }
}

}  // namespace
