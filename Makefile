# The two commands of the README, and the benchmarks.
#   make run    install what is missing, build optimised, build the sample disc, run the game
#   make test   install what is missing, build with sanitizers, run every test
#   make bench  install what is missing, build optimised, run the benchmarks
JOBS ?= $(shell nproc)
RELEASE := build/release
TEST := build/test
ARGS ?=

.PHONY: run test bench deps release

deps:
	./scripts/install-deps

release: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DDF_BUILD_TESTS=OFF -DDF_BUILD_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)

run: release
	$(RELEASE)/fight/duelforge $(ARGS)

test: deps
	cmake -S . -B $(TEST) -DCMAKE_BUILD_TYPE=Debug -DDF_SANITIZE=ON -DDF_BUILD_TESTS=ON
	cmake --build $(TEST) -j $(JOBS)
	cd $(TEST) && ctest --output-on-failure -j $(JOBS)

bench: release
	@for b in $(RELEASE)/bench/*/bench_*; do [ -x "$$b" ] || continue; "$$b" || exit 1; done
