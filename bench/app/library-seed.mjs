// A returning user's library for the benches of bench/app: `count`
// recordings added through the page's file port, as the recorder adds a
// finished recording, and the library's list holding them all beside what
// it held (the column draws only the cards near its view).
export async function addRecordings(session, count) {
  const listed = `return window.__tavroAutomation.getState().transfer.fileListItems.length`;
  const before = await session.execute(listed);
  await session.executeAsync(
    `const port = window.__tavroAutomation.ports.fileCommandPort;
     for (let i = 1; i <= arguments[0]; i++)
       await port.createRecordedFile({ title: 'Weekly meeting ' + i, url: 'audio/meeting-' + i + '.wav', duration: 600 + i, size: 19200000 });`,
    [count],
  );
  await session.waitFor(`${listed} === arguments[0] && !!document.querySelector('[data-testid="file-card"]')`, {
    args: [before + count],
    timeoutMs: 30000,
  });
}
