# The project's commands (`make` alone lists them):
#   make run     build the game optimised and run it (options: make run ARGS="--language de")
#   make test    check the format, build with sanitizers, run every test
#   make bench   build optimised, run the benchmarks, print (and keep) the table of results
#   make fuzz    build the fuzz targets with clang, run each FUZZ_TIME seconds (default 60)
#   make format  apply the house style to every tracked source file
#   make stress  run the disc drive's and file library's tests REPEATS times (300) under load
# JOBS=N sets the build's parallel jobs (default: every core).
JOBS ?= $(shell nproc)
RELEASE := build/release
TEST := build/test
FUZZ := build/fuzz
FUZZ_TIME ?= 60
REPEATS ?= 300
ARGS ?=
# The test tree: g++ with AddressSanitizer and UndefinedBehaviorSanitizer, line tables only.
CONFIGURE_TEST = cmake -S . -B $(TEST) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DDF_SANITIZE=ON -DDF_BUILD_TESTS=ON

.PHONY: help run test bench fuzz format deps release stress
.DEFAULT_GOAL := help

help:
	@sed -n 's/^#   /  /p; s/^# JOBS/  JOBS/p' Makefile

deps:
	./scripts/install-deps

release: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DDF_BUILD_TESTS=OFF -DDF_BUILD_BENCH=ON

run: release
	cmake --build $(RELEASE) -j $(JOBS) --target duelforge
	$(RELEASE)/fight/duelforge $(ARGS)

test: deps
	./scripts/check-format
	$(CONFIGURE_TEST)
	cmake --build $(TEST) -j $(JOBS)
	cd $(TEST) && ctest --output-on-failure -j $(JOBS)

stress: deps
	$(CONFIGURE_TEST)
	cmake --build $(TEST) -j $(JOBS) --target test_dvd test_hvfile test_rv_hwfile test_rv_fileinfo
	./scripts/stress-files $(TEST) $(REPEATS)

bench: release
	cmake --build $(RELEASE) -j $(JOBS)
	@rm -f $(RELEASE)/bench-results/*.tsv
	@for b in $$(find $(RELEASE)/bench -type f -name 'bench_*' -perm -u+x | sort); do \
	  "$$b" || exit 1; done
	@./scripts/bench-table $(RELEASE)/bench-results $(RELEASE)/bench-results.txt

fuzz:
	./scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DDF_FUZZ=ON -DDF_BUILD_TESTS=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_all
	./scripts/run-fuzz $(FUZZ) $(FUZZ_TIME)

format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
