import { startWindow } from './app';

startWindow(document.getElementById('root')!);
