// What the benches of bench/app read of a running program: every process
// of it (the main process and everything it started: WebKit's web and
// network processes, helpers), each one's resident memory, open files,
// threads and CPU time, from /proc.
import { readdirSync, readFileSync } from 'node:fs';

const TICKS_PER_SECOND = 100;

// /proc/<pid>/stat's fields after the command name (field 3 on).
function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), fields: stat.slice(stat.lastIndexOf(')') + 2).split(' ') };
}

// The process `root` and all its descendants, by their parent links.
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(statFields(entry).fields[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const tree = [];
  const walk = (pid) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return tree;
}

// One process now: its name as the kernel has it ("WebKitWebProces"), its
// resident bytes, open file descriptors, threads and CPU seconds (user and
// system); null when it is gone.
export function processFacts(pid) {
  try {
    const { name, fields } = statFields(pid);
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const rss = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) * 1024;
    return {
      pid,
      name,
      rss,
      fds: readdirSync(`/proc/${pid}/fd`).length,
      threads: readdirSync(`/proc/${pid}/task`).length,
      cpuSeconds: (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND,
    };
  } catch {
    return null;
  }
}

// Every process of the program whose main process is `root`, now.
export const programFacts = (root) => processTree(root).map(processFacts).filter(Boolean);

// A short name of a process by its role: "main", "web" (one per web
// view), "network", or the kernel's name of anything else.
export function roleOf(facts, root) {
  if (facts.pid === root) return 'main';
  if (facts.name.startsWith('WebKitWebProces')) return 'web';
  if (facts.name.startsWith('WebKitNetworkPr')) return 'network';
  return facts.name;
}

export const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;

const sorted = (xs) => [...xs].sort((a, b) => a - b);
export const at = (xs, q) => {
  const s = sorted(xs);
  return s[Math.min(s.length - 1, Math.floor(s.length * q))];
};
export const median = (xs) => at(xs, 0.5);
