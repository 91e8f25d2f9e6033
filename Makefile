# The two commands a newcomer needs: `make demo` and `make test`.
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan
TSAN := build/tsan
FUZZ := build/fuzz
# Seconds each fuzz harness runs under `make fuzz` (the long run).
FUZZ_SECONDS ?= 600
# Seconds of mutated model files through the program under `make fuzz-models`, and how
# many run at once.
FUZZ_MODELS_SECONDS ?= 120
FUZZ_MODELS_JOBS ?= 4
# Warnings are errors in CI (CI=true) and wherever WERROR=ON is asked for.
WERROR ?= $(if $(filter true,$(CI)),ON,OFF)
CONFIGURE = cmake -S . -DVOXIRA_WERROR=$(WERROR)
# The package check runs once, and again only when the list of packages changes;
# `make deps` runs it whatever the stamp says.
DEPS_STAMP := build/.deps-installed

.PHONY: all deps release asan tsan fuzz-build fuzz fuzz-models test bench bench-peer demo clean web serve-web test-web scan-web

all: release

deps:
	@scripts/install-deps
	@mkdir -p build && touch $(DEPS_STAMP)

$(DEPS_STAMP): scripts/install-deps
	@scripts/install-deps
	@mkdir -p build && touch $@

release: $(DEPS_STAMP)
	@$(CONFIGURE) -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

asan: $(DEPS_STAMP)
	@$(CONFIGURE) -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXIRA_SANITIZE=ON \
	       -DVOXIRA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

# The libraries and the thread test under ThreadSanitizer.
tsan: $(DEPS_STAMP)
	@$(CONFIGURE) -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXIRA_SANITIZE_THREAD=ON \
	       -DVOXIRA_BUILD_BENCH=OFF -DVOXIRA_BUILD_HOST=OFF >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target test_threads

# The libFuzzer harnesses, built with clang (libraries only, no host).
fuzz-build: $(DEPS_STAMP)
	@$(CONFIGURE) -B $(FUZZ) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXIRA_FUZZ=ON -DVOXIRA_BUILD_TESTS=OFF \
	       -DVOXIRA_BUILD_BENCH=OFF -DVOXIRA_BUILD_HOST=OFF >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)

# The long run: every harness for FUZZ_SECONDS, its findings and figures in build/fuzz/long.
fuzz: fuzz-build
	@scripts/fuzz-long $(FUZZ) $(FUZZ_SECONDS)

# Mutated model files through the release program, its findings in build/release/fuzz-models.
fuzz-models: release
	@scripts/fuzz-models $(RELEASE) $(FUZZ_MODELS_SECONDS) $(FUZZ_MODELS_JOBS)

# The whole suite: release, AddressSanitizer + UndefinedBehaviorSanitizer, the thread
# test under ThreadSanitizer, and every fuzz harness replaying its corpus and running
# a few seconds.
test: release asan tsan fuzz-build
	@ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN) --output-on-failure -R '^threads$$'
	@ctest --test-dir $(FUZZ) --output-on-failure -j $(JOBS)
	@WERROR=$(WERROR) scripts/test-web $(WEB) $(RELEASE) $(JOBS)

bench: release
	@cmake --build $(RELEASE) --target bench

bench-peer: $(DEPS_STAMP)
	@scripts/install-deps --peer
	@$(CONFIGURE) -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DVOXIRA_BUILD_PEER=ON >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target bench-peer
	@cmake --build $(RELEASE) -j $(JOBS) --target bench-peer-host

# The web page: the libraries and the host's frame in WebAssembly (Debian's emscripten),
# the page and its npm modules (installed once from web/package-lock.json into the
# build folder), assembled in build/web/site.
WEB := build/web
WEB_PORT ?= 8021
web: $(DEPS_STAMP)
	@WERROR=$(WERROR) scripts/build-web $(WEB) $(JOBS)

# The page on http://127.0.0.1:$(WEB_PORT)/ (this machine only).
serve-web: web
	@echo "voxira: serving the page on http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops it)"
	@python3 -m http.server --bind 127.0.0.1 --directory $(WEB)/site $(WEB_PORT)

# The page's frames against the native program's, under node and in headless Chromium;
# skipped, with a line that says so, where emscripten or a browser is missing.
test-web: release
	@WERROR=$(WERROR) scripts/test-web $(WEB) $(RELEASE) $(JOBS)

# Every sample model read by the page and by the native program: which frames differ.
scan-web: release
	@WERROR=$(WERROR) scripts/test-web $(WEB) $(RELEASE) $(JOBS) --scan-all

demo: release
	@$(RELEASE)/host/voxira demo --out out

clean:
	rm -rf build out
