# The two commands a newcomer needs: `make demo` and `make test`.
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan

.PHONY: all deps release asan test bench bench-peer demo clean

all: release

deps:
	@scripts/install-deps

release: deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXIRA_SANITIZE=ON \
	       -DVOXIRA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

# The whole suite twice: release, then AddressSanitizer + UndefinedBehaviorSanitizer.
test: release asan
	@ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

bench: release
	@cmake --build $(RELEASE) --target bench

bench-peer: deps
	@scripts/install-deps --peer
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DVOXIRA_BUILD_PEER=ON >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target bench-peer

demo: release
	@$(RELEASE)/host/voxira demo --out out

clean:
	rm -rf build out
