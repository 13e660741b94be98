# The README's commands. `make demo` runs the console against the local demo host;
# `make test` builds everything and runs the whole test suite.
.PHONY: bootstrap build page demo test test-native test-page test-tsan bench clean

BUILD_DIR ?= build

bootstrap:
	scripts/bootstrap

page: bootstrap
	cd page && npm run --silent build

build: page
	cmake --preset default
	cmake --build --preset default

demo: build
	scripts/demo

test: build
	cd page && npm run --silent lint && npm run --silent test
	cd page && npm run --silent test:browser
	ctest --preset default
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan -L sanitize

bench: build
	scripts/bench

clean:
	rm -rf build build-debug build-tsan build-asan page/dist
