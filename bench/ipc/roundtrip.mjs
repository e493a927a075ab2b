// Round trip of a no-op command from a page in the real program: 10 000
// sequential calls from "main-page". The page's own clock is coarse (1 ms
// steps in this engine), so each call reads the native monotonic clock
// (karvo_automation_clock): with calls strictly one after another, the time
// between two arrivals at the native side is one full round trip (reply to
// the page, promise resolved, next call sent and received).
//   TAVRO_BUILD_DIR=build node bench/ipc/roundtrip.mjs   (needs a display)
import { startProgram } from '../../tests/e2e/webdriver.mjs';

const calls = Number(process.env.CALLS ?? 10000);
const program = await startProgram();
try {
  const s = program.session;
  await s.timeouts({ script: 600000 });
  await s.waitFor(`return !!window.__KARVO_INTERNALS__ && document.readyState === 'complete'`);
  const stamps = await s.executeAsync(
    `const invoke = window.__KARVO_INTERNALS__.invoke;
     for (let i = 0; i < 500; i++) await invoke('karvo_automation_clock', {});   // warm-up
     const n = args[0];
     const t = new Array(n + 1);
     for (let i = 0; i <= n; i++) t[i] = await invoke('karvo_automation_clock', {});
     return t;`,
    [calls],
  );
  const rtt = [];
  for (let i = 1; i < stamps.length; i++) rtt.push((stamps[i] - stamps[i - 1]) / 1000);
  rtt.sort((a, b) => a - b);
  const at = (q) => rtt[Math.min(rtt.length - 1, Math.floor(rtt.length * q))];
  const mean = rtt.reduce((a, b) => a + b, 0) / rtt.length;
  console.log(`no-op command round trip, ${rtt.length} calls: median ${at(0.5).toFixed(3)} ms, ` +
    `p99 ${at(0.99).toFixed(3)} ms, mean ${mean.toFixed(3)} ms, max ${rtt[rtt.length - 1].toFixed(3)} ms`);
} finally {
  await program.stop();
}
