// The test runners' checks: each named check prints PASS or FAIL with its
// reason and time; summary() gives the closing line of the counts.
let passed = 0;
let failed = 0;

// Runs one named check; an exception is its failure. `only`, when given,
// runs only checks whose names contain it.
export async function check(name, body, only = null) {
  if (only && !name.includes(only)) return;
  const start = Date.now();
  try {
    const note = await body();
    passed++;
    console.log(`PASS ${name} (${Date.now() - start} ms)${note ? ': ' + note : ''}`);
  } catch (error) {
    failed++;
    console.log(`FAIL ${name}: ${error && error.message ? error.message : error}`);
  }
}

// Throws the message unless the condition holds.
export function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// "WHAT: N passed, M failed", and whether none failed.
export function summary(what) {
  return { line: `${what}: ${passed} passed, ${failed} failed`, ok: failed === 0 };
}
